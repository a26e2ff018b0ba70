// Every address outside the Hub that the interface knows: where releases and
// their notes come from, the pages the about rows open, and the host names
// that tell a download's source. Each is a build setting (an environment
// variable read by vite.config.ts, which refuses a build with a bad value);
// the product only ever holds https addresses. The e2e build alone may point
// them at loopback servers through `globalThis.__RAVO_E2E_ENDPOINTS__`.
//
// This file is read by vite.config.ts too, so it imports nothing.

export interface Endpoints {
  // The two release manifests the native updater tries, in order (the native
  // build has its own copy; these are shown, never fetched by the page).
  updateEndpoints: readonly string[];
  // Base of the release mirror: "{mirrorBase}/desktop/latest/VERSION".
  mirrorBase: string;
  // The code-hosting service's release list as JSON.
  releaseApiUrl: string;
  // The same list as a page for the browser; "{releasePageBase}/tag/desktop-v{version}".
  releasePageBase: string;
  privacyUrl: string;
  websiteUrl: string;
  // Download hosts: a host equal to one of these domains or under it.
  mirrorHosts: readonly string[];
  codeHostHosts: readonly string[];
  // The code-hosting service's object-download hosts, matched exactly.
  codeHostDownloadHosts: readonly string[];
}

export type EndpointKey = keyof Endpoints;

const MIRROR = "https://mirror.pelmor.top/datasets/mirevo/quillora-releases/resolve/master";

export const DEFAULT_ENDPOINTS: Endpoints = {
  updateEndpoints: ["https://update.pelmor.top/desktop/update/latest.json", `${MIRROR}/desktop/latest/latest.json`],
  mirrorBase: MIRROR,
  releaseApiUrl: "https://api.github.com/repos/pelmor/quillora-desktop/releases",
  releasePageBase: "https://github.com/pelmor/quillora-desktop/releases",
  privacyUrl: "https://ravo.pelmor.top/privacy",
  websiteUrl: "https://ravo.pelmor.top",
  mirrorHosts: ["mirror.pelmor.top"],
  codeHostHosts: ["github.com"],
  codeHostDownloadHosts: ["objects.githubusercontent.com"],
};

// The environment variable of each setting; lists are comma-separated.
export const ENDPOINT_ENV: Record<EndpointKey, string> = {
  updateEndpoints: "RAVO_UPDATE_ENDPOINTS",
  mirrorBase: "RAVO_RELEASE_MIRROR_BASE",
  releaseApiUrl: "RAVO_RELEASE_API_URL",
  releasePageBase: "RAVO_RELEASE_PAGE_BASE",
  privacyUrl: "RAVO_PRIVACY_URL",
  websiteUrl: "RAVO_WEBSITE_URL",
  mirrorHosts: "RAVO_MIRROR_HOSTS",
  codeHostHosts: "RAVO_CODE_HOST_HOSTS",
  codeHostDownloadHosts: "RAVO_CODE_HOST_DOWNLOAD_HOSTS",
};

const LIST_KEYS: ReadonlySet<EndpointKey> = new Set<EndpointKey>(["updateEndpoints", "mirrorHosts", "codeHostHosts", "codeHostDownloadHosts"]);
const HOST_LIST_KEYS: ReadonlySet<EndpointKey> = new Set<EndpointKey>(["mirrorHosts", "codeHostHosts", "codeHostDownloadHosts"]);
const KEYS = Object.keys(DEFAULT_ENDPOINTS) as EndpointKey[];
const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);
const HOST_NAME = /^(?=.{1,253}$)[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?(\.[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*$/;

type AddressRule = "product" | "loopback";

// Why an address may not be used, or null. A product address is https; an
// e2e override must name a loopback host (http or https), so that a test
// build can never be pointed at another machine. Addresses carry no user
// name or password, no blank, no query or fragment, and no trailing "/"
// (the callers append paths).
function addressProblem(value: string, rule: AddressRule): string | null {
  if (value === "" || /\s/.test(value)) return "is empty or holds a blank";
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return "is not an absolute address";
  }
  if (url.username !== "" || url.password !== "") return "holds a user name or password";
  if (url.search !== "" || url.hash !== "" || value.endsWith("?") || value.endsWith("#")) return "holds a query or fragment";
  if (value.endsWith("/")) return "ends with /";
  if (rule === "product") return url.protocol === "https:" && /^https:\/\//i.test(value) ? null : "is not https";
  if (url.protocol !== "http:" && url.protocol !== "https:") return "is not http or https";
  return LOOPBACK_HOSTS.has(url.hostname) ? null : "is not a loopback address";
}

const hostProblem = (value: string): string | null => (HOST_NAME.test(value) ? null : "is not a lower-case host name");

function valueProblems(key: EndpointKey, value: unknown, rule: AddressRule): string[] {
  const name = (i?: number) => (i === undefined ? key : `${key}[${i}]`);
  if (LIST_KEYS.has(key)) {
    if (!Array.isArray(value) || value.some((v) => typeof v !== "string")) return [`${key} is not a list of texts`];
    const items = value as string[];
    const problems: string[] = [];
    if (key === "updateEndpoints" && items.length !== 2) problems.push(`${key} must name two addresses`);
    if (key !== "updateEndpoints" && items.length === 0) problems.push(`${key} is empty`);
    items.forEach((v, i) => {
      const p = HOST_LIST_KEYS.has(key) ? hostProblem(v) : addressProblem(v, rule);
      if (p) problems.push(`${name(i)} ${p}: ${JSON.stringify(v)}`);
    });
    return problems;
  }
  if (typeof value !== "string") return [`${key} is not a text`];
  const p = addressProblem(value, rule);
  return p ? [`${key} ${p}: ${JSON.stringify(value)}`] : [];
}

// Reads the build settings from an environment (unset or empty variables keep
// the defaults) and returns the endpoints with every problem found.
export function endpointsFromEnv(env: Readonly<Record<string, string | undefined>>): { endpoints: Endpoints; problems: string[] } {
  const out: Record<string, unknown> = { ...DEFAULT_ENDPOINTS };
  for (const key of KEYS) {
    const raw = env[ENDPOINT_ENV[key]]?.trim();
    if (!raw) continue;
    out[key] = LIST_KEYS.has(key) ? raw.split(",").map((s) => s.trim()).filter((s) => s !== "") : raw;
  }
  const endpoints = out as unknown as Endpoints;
  return { endpoints, problems: KEYS.flatMap((key) => valueProblems(key, endpoints[key], "product")) };
}

// Lays an e2e override over the build's endpoints. Unknown keys and bad
// values are problems, so a mistyped test set-up fails loudly instead of
// reaching the product addresses.
export function applyEndpointOverride(base: Endpoints, override: unknown): { endpoints: Endpoints; problems: string[] } {
  if (override === undefined || override === null) return { endpoints: base, problems: [] };
  if (typeof override !== "object" || Array.isArray(override)) return { endpoints: base, problems: ["the override is not an object"] };
  const out: Record<string, unknown> = { ...base };
  const problems: string[] = [];
  for (const [key, value] of Object.entries(override)) {
    if (!KEYS.includes(key as EndpointKey)) {
      problems.push(`unknown endpoint ${key}`);
      continue;
    }
    const found = valueProblems(key as EndpointKey, value, "loopback");
    if (found.length) problems.push(...found);
    else out[key] = LIST_KEYS.has(key as EndpointKey) ? [...(value as string[])] : value;
  }
  return problems.length ? { endpoints: base, problems } : { endpoints: out as unknown as Endpoints, problems };
}

let resolved: Endpoints | undefined;

// The endpoints of this build (and, in the e2e build only, the test's
// override, read once). A bad override throws, failing the page under test.
export function endpoints(): Endpoints {
  if (resolved) return resolved;
  let current = __RAVO_ENDPOINTS__;
  if (import.meta.env.MODE === "e2e") {
    const { endpoints: next, problems } = applyEndpointOverride(current, (globalThis as { __RAVO_E2E_ENDPOINTS__?: unknown }).__RAVO_E2E_ENDPOINTS__);
    if (problems.length) throw new Error(`endpoint override refused: ${problems.join("; ")}`);
    current = next;
  }
  resolved = current;
  return current;
}
