// The automatic offer: at most once per installation, and only to a user
// who was new when the memory was first written.
import { pageStorage, type KeyValueStore } from "#/platform/storage";

export const TOUR_KEY = "ravo.desktop.guide.v1";
export const TOUR_SEEN = "seen";

const OFFER_PAGES: ReadonlySet<string> = new Set(["agents", "picker"]);

export function offerDesktopTour(newUser: boolean, page: string, store: KeyValueStore | null = pageStorage()): boolean {
  if (!store) return false;
  try {
    if (store.getItem(TOUR_KEY) !== null) return false;
    store.setItem(TOUR_KEY, TOUR_SEEN);
  } catch {
    // A memory that cannot be read or kept would offer the tour on every
    // visit.
    return false;
  }
  return newUser && OFFER_PAGES.has(page);
}
