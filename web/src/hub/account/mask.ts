// Hub addresses are shown masked wherever they appear (window titles, account
// rows, error texts): enough to recognise one's own Hub, not enough to read
// an internal host name off a screenshot.

const MASK = "****";
const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;
const IPV6_INSIDE = /^[0-9A-Fa-f:]*:[0-9A-Fa-f:]*?(?:\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3})?$/;
const DOTTED_QUAD = /^(\d{1,3})\.\d{1,3}\.\d{1,3}\.(\d{1,3})$/;

const firstChar = (text: string) => Array.from(text)[0] ?? "";

function maskHost(host: string): string {
  if (host.startsWith("[")) {
    const inside = host.slice(1, -1);
    if (!IPV6_INSIDE.test(inside)) return MASK;
    const group = inside.split(":", 1)[0];
    return group === "" ? `[${MASK}]` : `[${group}:${MASK}]`;
  }
  const quad = DOTTED_QUAD.exec(host);
  if (quad) return `${quad[1]}.***.***.${quad[2]}`;
  const labels = host.split(".").filter((l) => l !== "");
  if (labels.length === 0) return MASK;
  if (labels.length === 1) return firstChar(labels[0]) + MASK;
  const lead = labels.length - 1 >= 2 ? `${firstChar(labels[0])}.${firstChar(labels[1])}` : firstChar(labels[0]);
  return `${lead}${MASK}.${labels[labels.length - 1]}`;
}

// A hand parser rather than URL: it must take whatever an error text holds
// (no scheme, a bare host, broken brackets) and never throw.
export function maskHubAddress(text: string): string {
  // eslint-disable-next-line no-control-regex -- control characters are what is removed
  const clean = String(text ?? "").replace(/[\u0000-\u001F\u007F]/g, "").trim();
  if (clean === "") return clean;
  const scheme = SCHEME.exec(clean)?.[0] ?? "";
  let rest = clean.slice(scheme.length);
  const authorityEnd = rest.search(/[/?#]/);
  const authority = authorityEnd < 0 ? rest : rest.slice(0, authorityEnd);
  const at = authority.lastIndexOf("@");
  if (at >= 0) rest = rest.slice(at + 1);
  let host: string;
  if (rest.startsWith("[")) {
    const close = rest.indexOf("]");
    if (close < 0) return MASK;
    host = rest.slice(0, close + 1);
  } else {
    host = rest.slice(0, rest.search(/[:/?#]|$/));
  }
  rest = rest.slice(host.length);
  let port = "";
  const portMatch = /^:(\d*)/.exec(rest);
  if (portMatch) {
    port = portMatch[0];
    rest = rest.slice(port.length);
  }
  if (rest !== "" && !/^[/?#]/.test(rest)) return MASK;
  const tail = rest !== "" && rest !== "/" ? `/${MASK}` : "";
  return scheme + maskHost(host) + port + tail;
}

export function displayHubAddress(text: string, unmasked: boolean): string {
  const shown = String(text ?? "")
    .replace(/^https?:\/\//i, "")
    .replace(/\/$/, "");
  return unmasked ? shown : maskHubAddress(shown);
}

export const maskedHubHost = (text: string): string => displayHubAddress(text, false);

const CODES = "ENOTFOUND|ECONNREFUSED|ECONNRESET|ECONNABORTED|ETIMEDOUT|EAI_AGAIN|EHOSTUNREACH|ENETUNREACH|EPIPE";
// A host as error texts name it; never the scheme of a URL that follows.
const HOST = String.raw`(?:\[[0-9A-Fa-f:.]+\]|[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*)(?::\d+)?(?![\w:-])`;
const TEXT_HOSTS = new RegExp(
  [
    String.raw`(https?:\/\/[^\s"'“”‘’<>()（）]*)`,
    String.raw`\b((?:${CODES})\s+)(${HOST})`,
    // libcurl's words for the same failures, as the native client reports them.
    String.raw`(resolve host: )(${HOST})`,
    String.raw`(connect to )(${HOST})(?= port )`,
  ].join("|"),
  "gi",
);
const TRAILING_PUNCTUATION = /[.,;:!?。，；：]+$/;

export function maskUrlsInText(text: string): string {
  return String(text ?? "").replace(TEXT_HOSTS, (whole, url?: string, code?: string, codeHost?: string, resolve?: string, resolveHost?: string, connect?: string, connectHost?: string) => {
    if (url !== undefined) {
      const punctuation = TRAILING_PUNCTUATION.exec(url)?.[0] ?? "";
      const address = url.slice(0, url.length - punctuation.length);
      return address === "" ? whole : maskHubAddress(address) + punctuation;
    }
    if (code !== undefined && codeHost !== undefined) return code + maskHubAddress(codeHost);
    if (resolve !== undefined && resolveHost !== undefined) return resolve + maskHubAddress(resolveHost);
    if (connect !== undefined && connectHost !== undefined) return connect + maskHubAddress(connectHost);
    return whole;
  });
}
