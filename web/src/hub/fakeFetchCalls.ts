// What the Hub client tests read back from their fake fetch, and the replies
// they hand it. The fake itself stays in each test file: vitest hoists the
// module mock of the file that declares it.
import type { Mock } from "vitest";

export type FetchMock = Mock<(url: string, init?: RequestInit) => Promise<Response>>;

// A reply with a string body as given, any other body as JSON, and no body for undefined.
export const reply = (body: unknown, status = 200) =>
  Promise.resolve(new Response(body === undefined ? null : typeof body === "string" ? body : JSON.stringify(body), { status }));

// The URL and the options of the fetch mock's call number `call`.
export const fetchCalls = (fetchMock: FetchMock) => ({
  urlOf: (call: number) => fetchMock.mock.calls[call][0],
  initOf: (call: number) => fetchMock.mock.calls[call][1] ?? {},
});
