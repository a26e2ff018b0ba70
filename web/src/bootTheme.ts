// The boot document's theme decision, the same rule as its inline script
// (which must stay byte-stable: its hash is in the content-security policy).
export function bootTheme(storage: Pick<Storage, "getItem"> | null): "light" | "dark" | null {
  try {
    const mode = storage?.getItem("theme_mode_v1");
    return mode === "light" || mode === "dark" ? mode : null;
  } catch {
    return null;
  }
}
