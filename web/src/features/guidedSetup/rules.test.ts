import { describe, expect, it } from "vitest";
import { canSaveModelToHub, handoffMessage, handoffTargets } from "./handoff";
import { checkModelUrl, looksLikeCredential, modelRequest, parsePlan, readLimited, readModelAnswer, sanitizeKey, templatePlan, validPlan } from "./rules";

describe("model address", () => {
  it.each([
    ["https", "https://api.example.com/v1", "chat", true, "https://api.example.com/v1"],
    ["http to 127.0.0.1 with a key", "http://127.0.0.1:11434/v1", "chat", true, "http://127.0.0.1:11434/v1"],
    ["http to [::1]", "http://[::1]:8080", "chat", true, "http://[::1]:8080/v1"],
    ["a private address without a key", "http://192.168.1.5/v1", "chat", false, "http://192.168.1.5/v1"],
    ["the protocol's suffix cut", "https://h/v1/chat/completions", "chat", true, "https://h/v1"],
    ["/anthropic gets /v1", "https://h/anthropic", "anthropic", true, "https://h/anthropic/v1"],
    ["an empty path is /v1", "https://h", "responses", true, "https://h/v1"],
  ] as const)("%s", (_, raw, protocol, key, base) => expect(checkModelUrl(raw, protocol, key)).toEqual({ ok: true, base }));

  it.each([
    ["a private address with a key", "http://192.168.1.5/v1", "chat", true, "insecure"],
    ["172.32 is not private", "http://172.32.0.1/v1", "chat", false, "insecure"],
    ["a name is not private", "http://10.example.com/v1", "chat", false, "insecure"],
    ["a backslash", "https://h\\v1", "chat", true, "invalid"],
    ["an empty query", "https://h/v1?", "chat", true, "invalid"],
    ["an empty fragment", "https://h/v1#", "chat", true, "invalid"],
    ["a blank", "https://h/v 1", "chat", true, "invalid"],
    ["too long", `https://h/${"a".repeat(2040)}`, "chat", true, "invalid"],
    ["another protocol's suffix", "https://h/v1/messages", "chat", true, "invalid"],
    ["user info", "https://u:p@h/v1", "chat", true, "invalid"],
    ["not http", "ftp://h/v1", "chat", true, "invalid"],
  ] as const)("refuses %s", (_, raw, protocol, key, problem) => expect(checkModelUrl(raw, protocol, key)).toEqual({ ok: false, problem }));
});

describe("keys and credentials", () => {
  it.each([
    ["\u200bsk-abc\u200b ", { ok: true, key: "sk-abc" }],
    ["sk abc", { ok: false }],
    ["k".repeat(8193), { ok: false }],
    ["", { ok: true, key: "" }],
  ])("key %j", (raw, want) => expect(sanitizeKey(raw)).toEqual(want));

  it.each([
    ["a user token", "发布 utsv_abcdefgh1234 到群里"],
    ["a bearer value", "用 Bearer x 调接口"],
    ["a password with its value", "password: hunter2"],
    ["an api key with its value", "api key sk-123456"],
    ["a URL with user and password", "https://u:p@h/x"],
    ["the typed key", "把 my-own-key-9 写进去"],
  ])("refuses %s", (_, text) => expect(looksLikeCredential(text, "my-own-key-9")).toBe(true));

  it.each(["整理本周的发布说明", "调研三种向量数据库，给出对比表", "检查 https://example.com/docs 的链接"])("lets %j through", (text) => expect(looksLikeCredential(text, "")).toBe(false));
});

describe("plans", () => {
  const goal = "上线新版官网";
  const three = ["写文案", "做设计", "上线检查"];
  it("accepts a fenced plan and trims it", () => {
    expect(parsePlan('```json\n{"title":" 官网上线 ","steps":["写文案","做设计","上线检查"]}\n```', goal)).toEqual({ title: "官网上线", goal, steps: three });
  });
  it.each([
    ["two steps", '{"title":"t","steps":["a","b"]}'],
    ["six steps", '{"title":"t","steps":["a","b","c","d","e","f"]}'],
    ["repeated steps", '{"title":"t","steps":["a","a ","b"]}'],
    ["an 81-character title", JSON.stringify({ title: "题".repeat(81), steps: three })],
    ["a line break in the title", JSON.stringify({ title: "a\nb", steps: three })],
    ["text outside the JSON", `好的：${JSON.stringify({ title: "t", steps: three })}`],
    ["a credential in a step", JSON.stringify({ title: "t", steps: [...three, "用 utsv_abcdefgh1234 登录"] })],
    ["a step that is not text", '{"title":"t","steps":["a","b",3]}'],
  ])("refuses %s", (_, answer) => expect(parsePlan(answer, goal)).toBeNull());
  it("takes an 80-character title unchanged", () => expect(parsePlan(JSON.stringify({ title: "题".repeat(80), steps: three }), goal)?.title).toHaveLength(80));
  it("titles a template plan with the goal's first 40 characters", () => {
    const p = templatePlan(`${"目".repeat(45)}`, three);
    expect([...p.title]).toHaveLength(40);
    expect(validPlan(p)).toBe(true);
  });
});

describe("the model call", () => {
  it.each([
    ["anthropic", { "anthropic-version": "2023-06-01", "x-api-key": "k" }, "/messages"],
    ["chat", { Authorization: "Bearer k" }, "/chat/completions"],
    ["responses", { Authorization: "Bearer k" }, "/responses"],
  ] as const)("%s sends its own headers, no cookie and no referrer", (protocol, headers, suffix) => {
    const call = modelRequest(protocol, "https://h/v1", "m", "k", "p", 1400);
    expect(call.url).toBe(`https://h/v1${suffix}`);
    expect(call.init.headers).toMatchObject(headers);
    expect([call.init.credentials, call.init.referrerPolicy]).toEqual(["omit", "no-referrer"]);
  });
  it.each([
    ["responses", 200, { status: "incomplete", output_text: "x" }, { ok: false, error: "bad_response" }],
    ["chat", 200, { choices: [{ finish_reason: "length", message: { content: "x" } }] }, { ok: false, error: "bad_response" }],
    ["anthropic", 200, { stop_reason: "max_tokens", content: [{ type: "text", text: "x" }] }, { ok: false, error: "bad_response" }],
    ["chat", 401, {}, { ok: false, error: "credentials" }],
    ["chat", 500, {}, { ok: false, error: "unavailable" }],
    ["responses", 200, { output: [{ content: [{ type: "output_text", text: "a" }, { type: "output_text", text: "b" }] }] }, { ok: true, text: "ab" }],
    ["chat", 200, { choices: [{ finish_reason: "stop", message: { content: "c" } }] }, { ok: true, text: "c" }],
    ["anthropic", 200, { stop_reason: "end_turn", content: [{ type: "text", text: "d" }] }, { ok: true, text: "d" }],
  ] as const)("%s %i", (protocol, status, body, want) => expect(readModelAnswer(protocol, status, body)).toEqual(want));

  it("gives up on an answer past the limit by the bytes read", async () => {
    const big = new Response(new ReadableStream({ start: (c) => (c.enqueue(new Uint8Array(300)), c.enqueue(new Uint8Array(300)), c.close()) }));
    expect(await readLimited(big, 512)).toBeNull();
    expect(await readLimited(new Response("好"), 512)).toBe("好");
  });
});

describe("hand-off", () => {
  it("offers working sessions with an alias of their own, never a host supervisor", () => {
    const sessions = [
      { alias: "writer", status: "idle" },
      { alias: "coder", status: "Working" },
      { alias: "twin", status: "idle" },
      { alias: "twin", status: "busy" },
      { alias: "sleepy", status: "offline" },
      { alias: "daemon", status: "idle", role: "host_supervisor" },
      { alias: "reviewer", status: "busy" },
    ];
    expect(handoffTargets(sessions).map((t) => t.alias)).toEqual(["coder", "reviewer", "writer"]);
    expect(handoffTargets(sessions, "WRI").map((t) => t.alias)).toEqual(["writer"]);
  });
  it("writes the steps numbered after the card and the goal", () => {
    expect(handoffMessage({ seq: 7, name: "官网上线" }, { title: "官网上线", goal: "上线新版官网", steps: ["a", "b", "c"] }).split("\n").slice(1)).toEqual(["#7 官网上线", "上线新版官网", "1. a", "2. b", "3. c"]);
  });
});

describe("keeping the model on the Hub", () => {
  const owner = { networks: [{ network_id: "n1", member_role: "owner" }] };
  const base = { modelBase: "https://api.example.com/v1", key: "k", hubUrl: "https://hub.example.com", networkId: "n1", me: owner };
  it.each([
    ["an owner on an https Hub", {}, true],
    ["a Hub on this machine over http", { hubUrl: "http://127.0.0.1:9200" }, true],
    ["a Hub admin who is a plain member", { me: { user: { role: "admin" }, networks: [{ network_id: "n1", member_role: "member" }] } }, true],
    ["a plain member", { me: { networks: [{ network_id: "n1", member_role: "member" }] } }, false],
    ["a model without a key", { key: "" }, false],
    ["a model over http", { modelBase: "http://127.0.0.1:11434/v1" }, false],
    ["a LAN Hub over http", { hubUrl: "http://192.168.1.5:9200" }, false],
    ["no who-am-I yet", { me: null }, false],
  ])("%s", (_, over, want) => expect(canSaveModelToHub({ ...base, ...over })).toBe(want));
});
