import { t } from "#/i18n/translate";
import { stripJargon, type Text } from "./labels";
import "./texts";

// A step's or summary's text in the interface language.
export function shownText(label: Text): string {
  const p = label.params ?? {};
  if (label.key === "chat.process.toolRunning" || label.key === "chat.process.toolDone") {
    const action = t(String(p.action) + (label.key === "chat.process.toolRunning" ? ".running" : ""), p);
    const target = String(p.target ?? "");
    return stripJargon(target ? (p.bracket ? `${action}（${target}）` : `${action} ${target}`) : action);
  }
  if (label.key === "chat.process.remote.action") {
    const action = t(String(p.action));
    const target = String(p.target ?? "");
    return stripJargon(target ? `${action} ${target}` : action);
  }
  const { headline, ...rest } = p;
  // A summary names its headline by key, with the headline's own parameters.
  const params: Record<string, unknown> = typeof headline === "string" && headline.startsWith("chat.") ? { ...rest, headline: shownText({ key: headline, params: rest }) } : p;
  return stripJargon(t(label.key, params));
}
