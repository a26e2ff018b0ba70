// The rich editor's code is fetched the first time a description is edited
// richly; nothing at page start pays for it.
export const RICH_EDITOR_AVAILABLE = true;

export const loadRichEditor = () => import("./index");
