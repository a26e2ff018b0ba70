// Set while the shortcut editor records a binding: the window's shortcut and
// zoom listeners stand aside, so the pressed keys only become the new binding.
let active = false;

export function setShortcutCaptureActive(flag: boolean): void {
  active = flag;
}

export const shortcutCaptureActive = (): boolean => active;
