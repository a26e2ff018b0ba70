import { theme } from "#/platform/appearance/theme";
import type { MemberStatus } from "./studioModel";

export const stateHue = (s: MemberStatus) => {
  const c = theme.colors;
  return s === "working" ? c.accent : s === "online" ? c.running : s === "idle" ? c.blocked : c.textMuted;
};
