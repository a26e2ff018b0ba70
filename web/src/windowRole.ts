// Which window this document is, from its URL's query: the tray panel
// ("?tray=1"), a named window ("?window=settings") or the main window.
export function windowRole(search: string): string {
  const query = new URLSearchParams(search);
  if (query.get("tray") === "1") return "tray";
  return query.get("window") || "main";
}
