// Colours of the list's own marks: the send notices (queued amber, rerouted
// blue) and the severities of proactive messages, light and dark.
import type { ThemeMode } from "#/platform/appearance/palettes";
import type { SendNotice } from "../outbox/notice";
import type { Severity } from "./rowView";

export interface NoticeColours {
  background: string;
  border: string;
  title: string;
  body: string;
}

const NOTICE: Record<SendNotice["kind"], Record<ThemeMode, NoticeColours>> = {
  queued: {
    light: { background: "#fffbeb", border: "#fcd34d", title: "#92400e", body: "#78350f" },
    dark: { background: "rgba(245, 158, 11, 0.12)", border: "rgba(245, 158, 11, 0.4)", title: "#fcd34d", body: "#fde68a" },
  },
  rerouted: {
    light: { background: "#eff6ff", border: "#93c5fd", title: "#1e40af", body: "#1e3a8a" },
    dark: { background: "rgba(59, 130, 246, 0.14)", border: "rgba(96, 165, 250, 0.45)", title: "#93c5fd", body: "#bfdbfe" },
  },
};

export const noticeColours = (kind: SendNotice["kind"], mode: ThemeMode): NoticeColours => NOTICE[kind][mode];

const SEVERITY: Record<Severity, Record<ThemeMode, string>> = {
  info: { light: "#2563eb", dark: "#60a5fa" },
  warning: { light: "#d97706", dark: "#f59e0b" },
  error: { light: "#dc2626", dark: "#ef4444" },
  success: { light: "#15803d", dark: "#22c55e" },
};

export const severityColour = (severity: Severity, mode: ThemeMode): string => SEVERITY[severity][mode];
