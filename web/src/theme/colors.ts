// The interface's two background colours. The boot document paints the same
// values before any script runs, and #111113 is also the main window's native
// background, so window, boot page and first frame never differ.
export const DARK_BACKGROUND = "#111113";
export const LIGHT_BACKGROUND = "#f6f7f9";
