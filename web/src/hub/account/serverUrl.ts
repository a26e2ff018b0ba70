export type NormalizedServerUrl = { ok: true; url: string } | { ok: false; kind: "bad-url" };

const BAD: NormalizedServerUrl = { ok: false, kind: "bad-url" };

// The host is judged on the text as typed, not on what a URL parser makes of
// it: the page's parser and the native HTTP client read user parts,
// backslashes, percent escapes and non-ASCII hosts differently, and a Hub
// address must name the same host for both (the token goes there).
const AUTHORITY = /^(?:[A-Za-z0-9.-]+|\[[0-9A-Fa-f:]+\])(?::[0-9]{1,5})?$/;

export function normalizeServerUrl(text: string): NormalizedServerUrl {
  const trimmed = String(text ?? "").trim();
  if (trimmed === "" || /\s/.test(trimmed)) return BAD;
  const prefixed = /^https?:\/\//i.test(trimmed) ? trimmed : `https://${trimmed}`;
  const url = prefixed.replace(/\/+$/, "");
  const afterScheme = url.slice(url.indexOf("://") + 3);
  const authority = afterScheme.split(/[/?#]/, 1)[0];
  if (!AUTHORITY.test(authority)) return BAD;
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return BAD;
  }
  if ((parsed.protocol !== "http:" && parsed.protocol !== "https:") || parsed.hostname === "") return BAD;
  return { ok: true, url };
}
