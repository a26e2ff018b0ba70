import { isDesktopShell } from "#/platform/isDesktopShell";
import { entryLayout, type EntryLayout } from "./entryLayout";
import { useWindowSize } from "./useWindowSize";

export function useEntryLayout(simple: boolean): EntryLayout {
  const { width, height } = useWindowSize();
  return entryLayout({ inShell: isDesktopShell(), simple, width, height });
}
