import { encodeRequestFrame, type RequestFrameMeta } from "#/platform/fetchFrame";
import { responseFromHead, unsupportedStatus, type ReplyHead } from "#/platform/fetchReply";

// The pooled client's frame, both ways: a 32-bit big-endian meta length, the
// UTF-8 JSON meta, then the body bytes to the end.
export type HubFetchRequestMeta = RequestFrameMeta;
export type PooledFetchResponseMeta = ReplyHead;

export const encodePooledRequest = encodeRequestFrame;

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
  if (unsupportedStatus(meta.status)) throw new Error(`pooled_fetch: unsupported final status ${meta.status}`);
  return responseFromHead(meta, body.slice(), meta.url ?? "");
}
