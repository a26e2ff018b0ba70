// The pooled client's frame: a 32-bit big-endian meta length, the UTF-8 JSON
// meta, then the body bytes to the end.
export interface HubFetchRequestMeta {
  method: string;
  url: string;
  headers: Array<[string, string]>;
  timeoutMs?: number;
}

export interface PooledFetchResponseMeta {
  status: number;
  statusText?: string;
  headers?: Array<[string, string]>;
  url?: string;
}

const BODYLESS = new Set([101, 103, 204, 205, 304]);

export function encodePooledRequest(meta: HubFetchRequestMeta, body?: Uint8Array | null): Uint8Array<ArrayBuffer> {
  const metaBytes = new TextEncoder().encode(JSON.stringify(meta));
  const bodyLength = body?.byteLength ?? 0;
  const frame = new Uint8Array(4 + metaBytes.length + bodyLength);
  new DataView(frame.buffer).setUint32(0, metaBytes.length, false);
  frame.set(metaBytes, 4);
  if (body && bodyLength) frame.set(body, 4 + metaBytes.length);
  return frame;
}

export function decodePooledFrame(bytes: Uint8Array): { meta: PooledFetchResponseMeta; body: Uint8Array } {
  if (bytes.byteLength < 4) throw new Error("pooled_fetch: truncated response frame");
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const length = view.getUint32(0, false);
  if (4 + length > bytes.byteLength) throw new Error("pooled_fetch: truncated response frame");
  const meta = JSON.parse(new TextDecoder().decode(bytes.subarray(4, 4 + length))) as PooledFetchResponseMeta;
  return { meta, body: bytes.subarray(4 + length) };
}

export function decodePooledResponse(bytes: Uint8Array): Response {
  const { meta, body } = decodePooledFrame(bytes);
  const status = meta.status;
  // The web platform cannot build a Response outside 200..599 (101 and 103
  // included), so such a final status is a failure rather than a crash.
  if (!Number.isInteger(status) || status < 200 || status > 599) {
    throw new Error(`pooled_fetch: unsupported final status ${status}`);
  }
  const headers = new Headers();
  for (const [name, value] of meta.headers ?? []) headers.append(name, value);
  const response = new Response(BODYLESS.has(status) ? null : body.slice(), {
    status,
    statusText: meta.statusText ?? "",
    headers,
  });
  Object.defineProperty(response, "url", { value: meta.url ?? "" });
  return response;
}
