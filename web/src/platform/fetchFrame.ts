import { headerFault } from "./headerFault";

// A fetch request as the native HTTP clients take it: one frame of a 32-bit
// big-endian meta length, the UTF-8 JSON meta, then the body bytes to the
// end. The pooled client and the framework's http module read the same frame.
export interface RequestFrameMeta {
  method: string;
  url: string;
  headers: Array<[string, string]>;
  timeoutMs?: number;
}

export interface RequestParts {
  method: string;
  url: string;
  headers: Array<[string, string]>;
  body: Uint8Array | null;
}

export function encodeRequestFrame(meta: RequestFrameMeta, body?: Uint8Array | null): Uint8Array<ArrayBuffer> {
  const metaBytes = new TextEncoder().encode(JSON.stringify(meta));
  const bodyLength = body?.byteLength ?? 0;
  const frame = new Uint8Array(4 + metaBytes.length + bodyLength);
  new DataView(frame.buffer).setUint32(0, metaBytes.length, false);
  frame.set(metaBytes, 4);
  if (body && bodyLength) frame.set(body, 4 + metaBytes.length);
  return frame;
}

function binaryBytes(body: unknown): Uint8Array | null | undefined {
  if (body === undefined || body === null) return null;
  if (body instanceof Uint8Array) return body;
  if (body instanceof ArrayBuffer) return new Uint8Array(body);
  if (ArrayBuffer.isView(body)) return new Uint8Array(body.buffer, body.byteOffset, body.byteLength);
  return undefined;
}

function headerPairs(init: HeadersInit | undefined): Array<[string, string]> {
  try {
    return [...new Headers(init).entries()];
  } catch {
    const given: Iterable<[string, string]> =
      init instanceof Headers ? [] : Array.isArray(init) ? (init as Array<[string, string]>) : Object.entries(init ?? {});
    throw headerFault(given);
  }
}

// Method, URL, header pairs (lower-case names) and body bytes, encoded the
// way the page's fetch would send them. Bytes to an absolute URL are taken
// as they are; anything else goes through a Request, whose encoding of text,
// forms and blobs also yields the content type that the header list lacks.
export async function requestParts(input: string | URL | Request, init: RequestInit): Promise<RequestParts> {
  const headers = headerPairs(init.headers);
  const direct =
    (input instanceof URL || (typeof input === "string" && /^https?:\/\//i.test(input))) && binaryBytes(init.body) !== undefined;
  if (direct) {
    const bytes = binaryBytes(init.body);
    return {
      method: (init.method ?? "GET").toUpperCase(),
      url: String(input),
      headers,
      body: bytes && bytes.byteLength ? bytes : null,
    };
  }
  const request = new Request(input, init);
  const buffer = request.body ? new Uint8Array(await request.arrayBuffer()) : null;
  const names = new Set(headers.map(([n]) => n));
  for (const [name, value] of request.headers.entries()) if (!names.has(name)) headers.push([name, value]);
  return { method: request.method.toUpperCase(), url: request.url, headers, body: buffer && buffer.byteLength ? buffer : null };
}
