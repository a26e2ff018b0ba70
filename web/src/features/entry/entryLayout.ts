// How the entry card fits the window. Sizes are CSS pixels.
export const ENTRY_CARD_WIDTH = 448;
export const ENTRY_WIDE_CARD_WIDTH = 900;
const WIDE_MIN_WIDTH = 820;
const TIGHT_BELOW_HEIGHT = 720;
const TIGHT_BELOW_WIDTH = 520;
const TOUR_MIN_WIDTH = 340;
const TOUR_MIN_HEIGHT = 420;

export interface EntryLayout {
  // The card with the brand panel (or the address guide) at its left.
  wide: boolean;
  // Smaller gaps, for short or narrow windows.
  tight: boolean;
  // Room for the tour button in the header.
  tourFits: boolean;
}

// A simple screen (re-authenticating, adding an account) keeps the compact
// card: the user came for one account, not for an introduction.
export function entryLayout(s: { inShell: boolean; simple: boolean; width: number; height: number }): EntryLayout {
  const full = s.inShell && !s.simple;
  return {
    wide: full && s.width >= WIDE_MIN_WIDTH,
    tight: s.height < TIGHT_BELOW_HEIGHT || s.width < TIGHT_BELOW_WIDTH,
    tourFits: full && s.width >= TOUR_MIN_WIDTH && s.height >= TOUR_MIN_HEIGHT,
  };
}
