import { t } from "#/i18n/translate";
import "./texts";

export interface UnreadBadge {
  text: string;
  label: string;
}

// The badge beside an agent, in the rail and in the tray panel: nothing at
// zero, and at most three characters wide.
export function formatUnreadBadge(count: number): UnreadBadge | null {
  if (!(typeof count === "number" && count > 0)) return null;
  const n = Number.isFinite(count) ? Math.floor(count) : count;
  if (n <= 0) return null;
  return { text: n > 99 ? "99+" : String(n), label: t("unread.badgeLabel", { n }) };
}
