// A JSON object from a peer, before any of its fields is trusted.
export type Doc = Record<string, unknown>;

export const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
