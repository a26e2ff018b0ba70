// Whether one agent's new messages are announced, in the fixed order of the
// settings' rules.
import { inQuietHours, isMuted, type NotifySettings } from "./settings";

export type NotifyDecision = { notify: true; sound: boolean } | { notify: false; reason: "disabled" | "focused_conversation" | "muted" | "quiet_hours" };

export interface DecisionContext {
  settings: NotifySettings;
  focused: boolean;
  openConversation: string | null;
  profileKey: string;
  // Local minutes of the day.
  minutes: number;
  // Task reminders are not muted per agent.
  applyMutes: boolean;
}

export function decideNotification(agent: string, c: DecisionContext): NotifyDecision {
  if (!c.settings.enabled) return { notify: false, reason: "disabled" };
  if (c.focused && c.openConversation === agent) return { notify: false, reason: "focused_conversation" };
  if (c.applyMutes && isMuted(c.settings, c.profileKey, agent)) return { notify: false, reason: "muted" };
  if (inQuietHours(c.settings.quiet, c.minutes)) return { notify: false, reason: "quiet_hours" };
  return { notify: true, sound: c.settings.soundEnabled };
}

export const localMinutes = (now: number): number => {
  const d = new Date(now);
  return d.getHours() * 60 + d.getMinutes();
};
