// Hub times in milliseconds. Engines differ in what Date.parse accepts
// beyond strict ISO (the page runs a different engine than the tests), so
// every Hub form is rewritten to strict ISO first: "T" between date and
// time, "±hh:mm" zones, at most three fraction digits, "Z" without a zone.
const ZONE = /(?:[Zz]|[+-]\d{2}:?\d{2})$/;

export function hubMs(value: unknown): number {
  if (typeof value !== "string") return 0;
  let text = value.trim();
  if (text === "") return 0;
  text = text.replace(/\s/, "T");
  const zone = ZONE.exec(text)?.[0];
  let body = zone ? text.slice(0, -zone.length) : text;
  body = body.replace(/(\.\d{3})\d+$/, "$1");
  const iso = zone === undefined || zone === "z" || zone === "Z" ? "Z" : zone.length === 5 ? `${zone.slice(0, 3)}:${zone.slice(3)}` : zone;
  const ms = Date.parse(body + iso);
  return Number.isNaN(ms) ? 0 : ms;
}
