// Whether the keyboard is a Mac keyboard, where "Mod" is the Command key.
// Linux engines report "Linux x86_64", so the desktop shell is not one.
export function isMacKeyboard(nav: { platform?: string; userAgent?: string } | undefined = (globalThis as { navigator?: Navigator }).navigator): boolean {
  const pattern = /Mac|iPhone|iPad|iPod/;
  return !!nav && (pattern.test(nav.platform ?? "") || pattern.test(nav.userAgent ?? ""));
}
