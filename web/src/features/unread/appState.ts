// The ledger's foreground flag follows whether the page is visible: the same
// rule by which polls count the application as active.
import { dispatchUnread } from "./store";

let bound = false;

export function bindUnreadAppState(doc: Document | undefined = (globalThis as { document?: Document }).document): void {
  if (bound || !doc) return;
  bound = true;
  const tell = () => dispatchUnread({ type: "foreground_changed", foreground: doc.visibilityState === "visible" });
  tell();
  doc.addEventListener("visibilitychange", tell);
}
