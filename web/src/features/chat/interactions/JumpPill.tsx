// The pill that takes a reader who scrolled away back to the newest row,
// counting the newest rows that arrived meanwhile.
import { useCallback, useState, type RefObject } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { distanceFromNewest, jumpPillLabel, nextUnread, shouldShowJumpPill } from "./jump";

// `onFrame` runs at most once a frame after a scroll.
export function useJumpPill(scroller: RefObject<HTMLDivElement | null>, newestKey: string) {
  const [away, setAway] = useState(false);
  const [unread, setUnread] = useState(0);
  const [seen, setSeen] = useState(newestKey);
  // A new newest row while the pill shows counts; the first rows do not.
  if (seen !== newestKey) {
    setSeen(newestKey);
    if (seen !== "" && away) setUnread((n) => n + 1);
  }
  const onFrame = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    const d = distanceFromNewest(el.scrollHeight, el.scrollTop, el.clientHeight);
    setAway(shouldShowJumpPill(d));
    setUnread((n) => nextUnread(n, d, 0));
  }, [scroller]);
  return { shown: away, unread, onFrame, reset: () => setUnread(0) };
}

export function JumpPill({ unread, onJump }: { unread: number; onJump(): void }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid="chat-jump-pill"
      data-unread={unread}
      onClick={onJump}
      style={{ position: "absolute", left: "50%", bottom: 12, transform: "translateX(-50%)", zIndex: 5, display: "inline-flex", alignItems: "center", gap: 6, padding: "6px 14px", borderRadius: 16, border: `1px solid ${c.border}`, background: c.card, color: unread > 0 ? c.accent : c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5, fontWeight: 500, boxShadow: "0 4px 14px rgba(0,0,0,0.12)", cursor: "pointer" }}
    >
      <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2.4" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
        <path d="M12 5v14M6 13l6 6 6-6" />
      </svg>
      {jumpPillLabel(unread)}
    </button>
  );
}
