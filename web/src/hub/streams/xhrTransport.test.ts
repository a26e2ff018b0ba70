import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { canOpenUserEventStream, networkEventStreamUrl, openNetworkEventStream, openUserEventStream, userEventStreamUrl } from "./open";
import type { StreamXhr } from "./xhrTransport";

class ScriptedXhr implements StreamXhr {
  status = 0;
  readyState = 0;
  responseText = "";
  url = "";
  headers: Record<string, string> = {};
  aborted = false;
  onreadystatechange: (() => void) | null = null;
  onprogress: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onload: (() => void) | null = null;
  open(_method: string, url: string) {
    this.url = url;
  }
  setRequestHeader(name: string, value: string) {
    // As a page does: a header value with a line break is refused.
    if (/[\r\n]/.test(value)) throw new SyntaxError("invalid header value");
    this.headers[name] = value;
  }
  send() {}
  abort() {
    this.aborted = true;
  }
  answer(status: number) {
    this.status = status;
    this.readyState = 2;
    this.onreadystatechange?.();
  }
  push(text: string) {
    this.responseText += text;
    this.readyState = 3;
    this.onprogress?.();
  }
  end() {
    this.readyState = 4;
    this.onload?.();
  }
}

const cfg = { serverUrl: "http://hub", token: "utsv_abc", networkId: "n 1" };

function setup(kind: "network" | "user" = "network", config = cfg) {
  const xhrs: ScriptedXhr[] = [];
  const events: unknown[] = [];
  const states: Array<[string, string | undefined]> = [];
  const handlers = { onEvent: (e: unknown) => events.push(e), onState: (s: string, e?: string) => states.push([s, e]) };
  const options = {
    inShell: () => false,
    createXhr: () => {
      const x = new ScriptedXhr();
      xhrs.push(x);
      return x;
    },
    now: () => 7,
  };
  const close =
    kind === "network" ? openNetworkEventStream(config, config.networkId, handlers, options) : openUserEventStream(config, handlers, options);
  return { xhrs, events, states, close, last: () => xhrs[xhrs.length - 1] };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("browser stream transport", () => {
  it("sends the credential headers to the encoded stream path and reads progress incrementally", () => {
    const s = setup();
    const x = s.last();
    expect(x.url).toBe("http://hub/events/network/n%201");
    expect(x.headers).toEqual({ Authorization: "Bearer utsv_abc", "Content-Type": "application/json", Accept: "text/event-stream" });
    x.answer(200);
    x.push('data: {"type":"a"}\n');
    x.push('\ndata: {"type":"b"}\n\n');
    expect(s.events).toEqual([
      { type: "a", _at: 7 },
      { type: "b", _at: 7 },
    ]);
    expect(s.states).toEqual([["connecting", undefined], ["connected", undefined]]);
  });

  it.each([
    ["network error", (x: ScriptedXhr) => x.onerror?.(), "network error"],
    ["end of a 200 body", (x: ScriptedXhr) => (x.answer(200), x.end()), "server closed stream"],
    ["a refused status", (x: ScriptedXhr) => (x.answer(503), x.end()), "HTTP 503"],
  ])("%s reports disconnected and reconnects", (_name, failIt, text) => {
    const s = setup();
    failIt(s.last());
    expect(s.states.at(-1)).toEqual(["disconnected", text]);
    vi.advanceTimersByTime(1999);
    expect(s.xhrs).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(s.xhrs).toHaveLength(2);
  });

  it("a credential the page refuses as a header is a failed stream, not an exception", () => {
    let s: ReturnType<typeof setup> | undefined;
    expect(() => (s = setup("network", { ...cfg, token: "utsv_abc\n" }))).not.toThrow();
    expect(s!.states).toEqual([["connecting", undefined], ["disconnected", "network error"]]);
    expect(() => vi.advanceTimersByTime(2000)).not.toThrow();
    expect(s!.xhrs).toHaveLength(2);
    expect(s!.states.at(-1)).toEqual(["disconnected", "network error"]);
  });

  it("three failures wait 2000, 4000, 8000 and a connected starts again at 2000", () => {
    const s = setup();
    const waits: number[] = [];
    const failAndWait = () => {
      const count = s.xhrs.length;
      s.last().onerror?.();
      let waited = 0;
      while (s.xhrs.length === count) {
        vi.advanceTimersByTime(500);
        waited += 500;
      }
      waits.push(waited);
    };
    failAndWait();
    failAndWait();
    failAndWait();
    s.last().answer(200);
    failAndWait();
    expect(waits).toEqual([2000, 4000, 8000, 2000]);
  });

  it("recycles a long response at once without a disconnected state", () => {
    const s = setup();
    const first = s.last();
    first.answer(200);
    first.push('data: {"n":1}\n\n' + " ".repeat(1000000));
    expect(first.aborted).toBe(true);
    expect(first.onprogress).toBeNull();
    expect(s.xhrs).toHaveLength(2);
    expect(s.events).toEqual([{ n: 1, _at: 7 }]);
    expect(s.states.map(([st]) => st)).toEqual(["connecting", "connected", "connecting"]);
  });

  it("close aborts, cancels the reconnect and ignores late callbacks", () => {
    const s = setup();
    const x = s.last();
    x.answer(200);
    const progress = x.onprogress!;
    s.close();
    x.responseText = 'data: {"late":1}\n\n';
    progress();
    expect(x.aborted).toBe(true);
    expect(s.events).toEqual([]);
    const t = setup();
    t.last().onerror?.();
    t.close();
    vi.advanceTimersByTime(60000);
    expect(t.xhrs).toHaveLength(1);
  });

  it("the user stream folds CR LF and stamps nothing", () => {
    const s = setup("user");
    const x = s.last();
    expect(x.url).toBe("http://hub/events/users/me?network_id=n%201");
    x.answer(200);
    x.push('data: {"type":"desktop_message"}\r');
    x.push("\n\r\n");
    expect(s.events).toEqual([{ type: "desktop_message" }]);
  });
});

describe("user stream admission", () => {
  it.each([
    ["a person's token and a network", { token: "utsv_abc", networkId: "n" }, true],
    ["a node token", { token: "ntsv_abc", networkId: "n" }, false],
    ["no network", { token: "utsv_abc", networkId: "" }, false],
  ])("%s", (_name, c, ok) => expect(canOpenUserEventStream(c)).toBe(ok));

  it("a node token is refused without a request", () => {
    const s = setup("user", { ...cfg, token: "ntsv_abc" });
    expect(s.xhrs).toHaveLength(0);
    expect(s.states).toEqual([["disconnected", "user_token_or_network_required"]]);
    expect(s.states.flat().join(" ")).not.toContain("ntsv_abc");
  });

  it("stream URLs", () => {
    expect(userEventStreamUrl("http://hub/", "a/b")).toBe("http://hub/events/users/me?network_id=a%2Fb");
    expect(networkEventStreamUrl("http://hub", "a/b")).toBe("http://hub/events/network/a%2Fb");
  });
});
