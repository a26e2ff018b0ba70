// The "back to the newest" pill of a scrolled-away conversation.
import { t } from "#/i18n/translate";
import "./texts";

export const JUMP_PILL_PX = 200;
export const JUMP_RESET_PX = 40;

export const distanceFromNewest = (scrollHeight: number, scrollTop: number, clientHeight: number) => Math.max(0, scrollHeight - scrollTop - clientHeight);
export const shouldShowJumpPill = (distance: number) => distance > JUMP_PILL_PX;

// A newest row arriving while away counts; coming back near the end resets.
export function nextUnread(count: number, distance: number, newRows: number): number {
  if (distance < JUMP_RESET_PX) return 0;
  return count + Math.max(0, newRows);
}

export const jumpPillLabel = (count: number) => (count > 0 ? t("chat.jump.newCount", { n: count }) : t("chat.jump.latest"));
