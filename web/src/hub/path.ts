// The one builder of Hub paths: every segment percent-encoded, every query
// through URLSearchParams, so no Hub data or user input can change which
// endpoint a request reaches.
export type QueryValue = string | number | boolean | null | undefined;

export function hubPath(segments: ReadonlyArray<string | number>, query?: Record<string, QueryValue>): string {
  const path = "/" + segments.map((s) => encodeURIComponent(String(s))).join("/");
  if (!query) return path;
  const params = new URLSearchParams();
  for (const [key, value] of Object.entries(query)) {
    if (value === undefined || value === null) continue;
    params.append(key, String(value));
  }
  const text = params.toString().replace(/\+/g, "%20");
  return text ? `${path}?${text}` : path;
}
