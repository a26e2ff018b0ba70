// Hub times in milliseconds. Engines differ in what Date.parse accepts
// beyond strict ISO (the page runs a different engine than the tests), so
// every Hub form is rewritten to strict ISO first: "T" between date and
// time, "±hh:mm" zones, exactly three fraction digits, "Z" without a zone.
// A date alone is already strict (and UTC); a zone after it is not.
const ZONE = /(?:[Zz]|[+-]\d{2}:?\d{2})$/;
const DATE_ONLY = /^\d{4}-\d{2}-\d{2}$/;

const orZero = (ms: number) => (Number.isNaN(ms) ? 0 : ms);

// The text Date.parse is given: "" for no text at all. The real-window
// suite parses these forms in the page's engine.
export function hubIso(value: unknown): string {
  if (typeof value !== "string") return "";
  let text = value.trim();
  if (text === "" || DATE_ONLY.test(text)) return text;
  text = text.replace(/\s/, "T");
  const zone = ZONE.exec(text)?.[0];
  let body = zone ? text.slice(0, -zone.length) : text;
  body = body.replace(/\.(\d+)$/, (_, digits: string) => `.${digits.slice(0, 3).padEnd(3, "0")}`);
  const iso = zone === undefined || zone === "z" || zone === "Z" ? "Z" : zone.length === 5 ? `${zone.slice(0, 3)}:${zone.slice(3)}` : zone;
  return body + iso;
}

export function hubMs(value: unknown): number {
  return orZero(Date.parse(hubIso(value)));
}
