// The keys the open tour answers; everything else reaches the page.
export type TourKeyAction = "next" | "back" | "close";

export function tourKeyAction(e: Pick<KeyboardEvent, "key" | "repeat" | "altKey" | "metaKey" | "ctrlKey">): TourKeyAction | null {
  // Held keys and combinations pass, so the zoom keys keep working.
  if (e.repeat || e.altKey || e.metaKey || e.ctrlKey) return null;
  if (e.key === "ArrowRight") return "next";
  if (e.key === "ArrowLeft") return "back";
  if (e.key === "Escape") return "close";
  return null;
}
