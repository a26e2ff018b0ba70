// The two places that publish release notes: the release mirror (a VERSION
// file and that version's manifest) and the code host's release list. A
// source that errs, answers outside 2xx or takes longer than 10 s has not
// answered; the page then keeps what it knows.
import { PLAIN_VERSION, compareVersions } from "#/features/update/version";
import type { ChangelogEntry, ReleaseDates } from "./entry";
import { entriesFromBody } from "./merge";

export const SOURCE_TIMEOUT_MS = 10_000;

export type SourceFetch = (url: string, init: RequestInit & { timeoutMs?: number }) => Promise<Response>;

export interface SourceAnswer {
  entries: ChangelogEntry[];
  dates: Record<string, string>;
}

const parsable = (date: unknown): date is string => typeof date === "string" && date.trim() !== "" && Number.isFinite(Date.parse(date));

// A path under a base address, whether or not the base ends in "/".
export function under(base: string, path: string): string {
  return `${base.replace(/\/+$/, "")}/${path}`;
}

async function read(fetcher: SourceFetch, url: string, headers: Record<string, string>): Promise<string | null> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(new DOMException("The operation timed out.", "TimeoutError")), SOURCE_TIMEOUT_MS);
  try {
    // The body is read under the same timer: a server that sends its head
    // and then stalls has not answered either.
    const response = await fetcher(url, { headers, signal: controller.signal, timeoutMs: SOURCE_TIMEOUT_MS });
    if (response.status < 200 || response.status > 299) return null;
    return await response.text();
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}

const parseJson = (text: string | null): unknown => {
  if (text === null) return undefined;
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
};

export async function fetchMirror(fetcher: SourceFetch, mirrorBase: string, dates: ReleaseDates): Promise<SourceAnswer | null> {
  const version = (await read(fetcher, under(mirrorBase, "desktop/latest/VERSION"), { "Cache-Control": "no-cache" }))?.trim();
  if (!version || !PLAIN_VERSION.test(version)) return null;
  const manifest = parseJson(await read(fetcher, under(mirrorBase, `desktop/${version}/latest.json`), {}));
  if (typeof manifest !== "object" || manifest === null) return null;
  const { notes, pub_date: pubDate } = manifest as { notes?: unknown; pub_date?: unknown };
  const own = parsable(pubDate) ? { [version]: pubDate } : {};
  const body = typeof notes === "string" ? notes : "";
  return { entries: entriesFromBody(body, { ...dates, ...own }, version), dates: own };
}

interface ReleaseRecord {
  tag_name?: unknown;
  draft?: unknown;
  prerelease?: unknown;
  body?: unknown;
  published_at?: unknown;
}

const DESKTOP_TAG = /^desktop-v(\d+\.\d+\.\d+)$/;

export async function fetchReleaseList(fetcher: SourceFetch, releaseApiUrl: string, dates: ReleaseDates): Promise<SourceAnswer | null> {
  const url = new URL(releaseApiUrl);
  url.searchParams.set("per_page", "100");
  const list = parseJson(await read(fetcher, url.toString(), { Accept: "application/vnd.github+json" }));
  if (!Array.isArray(list)) return null;
  const releases = (list as ReleaseRecord[])
    .filter((r) => r && typeof r === "object" && r.draft !== true && r.prerelease !== true && typeof r.tag_name === "string")
    .map((r) => ({ r, version: DESKTOP_TAG.exec(r.tag_name as string)?.[1] ?? null }))
    .filter((x): x is { r: ReleaseRecord; version: string } => x.version !== null)
    .sort((a, b) => compareVersions(b.version, a.version));
  const own: Record<string, string> = {};
  for (const { r, version } of releases) if (parsable(r.published_at)) own[version] ??= r.published_at;
  const newest = releases.find(({ r }) => typeof r.body === "string");
  const entries = newest ? entriesFromBody(newest.r.body as string, { ...dates, ...own }, newest.version) : [];
  return { entries, dates: own };
}
