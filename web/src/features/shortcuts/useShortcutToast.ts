import { useSyncExternalStore } from "react";
import { shortcutToast } from "./shortcutToast";

// The shortcut notice to show now, or null.
export const useShortcutToast = (): string | null => useSyncExternalStore(shortcutToast.subscribe, shortcutToast.current);
