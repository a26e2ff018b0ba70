// Test ids of tour targets whose screens are not built yet. The id check
// skips these; the screen that brings one takes it off this list.
export const PENDING_TOUR_TARGETS: ReadonlySet<string> = new Set([
  "setup-add-agent",
  "setup-refresh-agents",
  "setup-template-entry",
  "daemon-card-",
  "picker-runtime-filters",
  "picker-empty-refresh",
  "picker-retry",
  "picker-refresh",
  "composer-model-entry",
  "desktop-composer-card",
  "composer-desktop-plus",
  "desktop-composer-send",
]);
