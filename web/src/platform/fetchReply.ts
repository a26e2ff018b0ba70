import { headerFault } from "./headerFault";

// A native HTTP client's reply head as the page's Response.
export interface ReplyHead {
  status: number;
  statusText?: string;
  headers?: Array<[string, string]>;
  url?: string;
}

const BODYLESS = new Set([101, 103, 204, 205, 304]);

export const isBodylessStatus = (status: number) => BODYLESS.has(status);

// The web platform cannot build a Response outside 200..599 (101 and 103
// included), so such a final status is a failure rather than a crash.
export function unsupportedStatus(status: number): boolean {
  return !Number.isInteger(status) || status < 200 || status > 599;
}

// Refused the way the page's fetch would refuse such a head, naming the
// header and not its value.
export function replyHeaders(head: ReplyHead): Headers {
  const headers = new Headers();
  try {
    for (const [name, value] of head.headers ?? []) headers.append(name, value);
  } catch {
    throw headerFault(head.headers ?? []);
  }
  return headers;
}

// `url` is the final one after redirects; a Response built here has none
// of its own. The status must have passed `unsupportedStatus`.
export function responseFromHead(head: ReplyHead, body: BodyInit | null, url: string, headers = replyHeaders(head)): Response {
  const response = new Response(isBodylessStatus(head.status) ? null : body, {
    status: head.status,
    statusText: head.statusText ?? "",
    headers,
  });
  Object.defineProperty(response, "url", { value: url });
  return response;
}
