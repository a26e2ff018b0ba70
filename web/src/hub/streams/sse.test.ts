import { describe, expect, it } from "vitest";
import { Backoff, nextBackoffMs, takeSseJsonPayloads } from "./sse";

// Feeds the chunks one after another as a transport does, carrying the rest.
function feed(chunks: string[], foldCrLf = false) {
  let rest = "";
  const out: unknown[] = [];
  for (const chunk of chunks) {
    const taken = takeSseJsonPayloads(rest + chunk, foldCrLf);
    out.push(...taken.payloads);
    rest = taken.rest;
  }
  return { out, rest };
}

describe("takeSseJsonPayloads", () => {
  it.each([
    ["one object", ['data: {"type":"a"}\n\n'], false, [{ type: "a" }]],
    ["a block split across chunks", ['data: {"ty', 'pe":"a"}\n', "\n"], false, [{ type: "a" }]],
    ["CR LF split across chunks", ['data: {"type":"a"}\r', "\n\r", "\n"], true, [{ type: "a" }]],
    ["comments only", [": ping\n: again\n\n"], false, []],
    ["comment beside data", [': hi\ndata: {"n":1}\n\n'], false, [{ n: 1 }]],
    ["no blank after the colon", ["data:x\n\n"], false, [{ type: "unknown", _raw: "x" }]],
    ["only one blank removed", ["data:  x\n\n"], false, [{ type: "unknown", _raw: " x" }]],
    ["two data lines joined by LF", ['data: {"a":\ndata: 1}\n\n'], false, [{ a: 1 }]],
    ["not JSON", ["data: hello\n\n"], false, [{ type: "unknown", _raw: "hello" }]],
    ["JSON that is no object", ["data: [1]\n\n"], false, [{ type: "unknown", _raw: "[1]" }]],
    ["two blocks in one chunk", ['data: {"n":1}\n\ndata: {"n":2}\n\n'], false, [{ n: 1 }, { n: 2 }]],
  ])("%s", (_name, chunks, fold, expected) => {
    expect(feed(chunks, fold).out).toEqual(expected);
  });

  it("keeps an unfinished block as the rest", () => {
    expect(takeSseJsonPayloads('data: {"n":1}\n\ndata: {"n"')).toEqual({ payloads: [{ n: 1 }], rest: 'data: {"n"' });
  });

  it("without folding CR LF does not end a block", () => {
    expect(feed(['data: {"n":1}\r\n\r\n']).out).toEqual([]);
  });
});

describe("back-off", () => {
  it("doubles from 2000 to the 30000 ceiling and starts again after a reset", () => {
    const b = new Backoff();
    expect([b.take(), b.take(), b.take(), b.take(), b.take(), b.take()]).toEqual([2000, 4000, 8000, 16000, 30000, 30000]);
    b.reset();
    expect(b.take()).toBe(2000);
  });

  it.each([
    [0, 4000],
    [2000, 4000],
    [20000, 30000],
  ])("nextBackoffMs(%i) = %i", (ms, next) => expect(nextBackoffMs(ms)).toBe(next));
});
