import { describe, expect, it } from "vitest";
import { parseToolReply } from "./tools";
import { readListProvidersOutcome, sanitizeListProviders } from "./listProviders";

const KEY = "sk-" + "a".repeat(32);

describe("sanitizeListProviders", () => {
  it.each([
    ["a bare list", [{ runtime: "codex-sdk", id: "openai", models: ["gpt-5"] }]],
    ["providers", { providers: [{ runtime_id: "codex-sdk", preset: "openai", model: "gpt-5" }] }],
    ["list_providers", { list_providers: [{ runtimes: ["codex-sdk"], vendor: "openai", models: [{ model_name: "gpt-5" }] }] }],
  ])("reads %s", (_name, payload) => {
    expect(sanitizeListProviders(payload)).toEqual([{ runtime: "codex-sdk", providers: [{ id: "openai", models: ["gpt-5"] }] }]);
  });

  it("drops key-looking values, user info and over-long addresses", () => {
    const out = sanitizeListProviders([
      { runtime: "opencode-cli", id: "ds", base_url: "https://u:p@api.example/v1", models: ["deepseek-chat", KEY, { id: "bad id" }] },
      { runtime: "opencode-cli", id: KEY, models: ["x"] },
      { runtime: "opencode-cli", id: "long", base_url: "https://api.example/" + "a".repeat(281), models: [] },
      { runtime: "opencode-cli", id: "fine", baseURL: "https://api.example/v1", models: [] },
    ]);
    expect(out).toEqual([
      {
        runtime: "opencode-cli",
        providers: [
          { id: "ds", models: ["deepseek-chat"] },
          { id: "long", models: [] },
          { id: "fine", baseUrl: "https://api.example/v1", models: [] },
        ],
      },
    ]);
    expect(JSON.stringify(out)).not.toContain("sk-");
  });

  it("merges the same id and address before capping", () => {
    const repeats = Array.from({ length: 40 }, (_, i) => ({ runtime: "r", id: "p", base_url: "https://h/", models: [`m${i}`, `m${i + 40}`] }));
    const others = Array.from({ length: 40 }, (_, i) => ({ runtime: "r", id: `q${i}` }));
    const [only] = sanitizeListProviders([...repeats, ...others]) ?? [];
    expect(only.providers).toHaveLength(32);
    expect(only.providers[0]).toMatchObject({ id: "p", baseUrl: "https://h/" });
    expect(only.providers[0].models).toHaveLength(64);
    expect(only.providers[1].id).toBe("q0");
  });
});

describe("readListProvidersOutcome", () => {
  const sse = 'data: {"jsonrpc":"2.0","id":0}\n\ndata: ' + JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ text: JSON.stringify({ providers: [{ runtime: "r", id: "p" }] }) }] } }) + "\n\n";
  it.each([
    ["a stream's last event", { kind: "payload", payload: (parseToolReply(sse) as { payload: unknown }).payload }, { kind: "ok", runtimes: [{ runtime: "r", providers: [{ id: "p", models: [] }] }] }],
    ["an unknown tool", { kind: "error", error: "unknown tool: list_providers" }, { kind: "unsupported" }],
    ["HTTP 501", { kind: "unsupported", error: "x" }, { kind: "unsupported" }],
    ["a refusal", { kind: "payload", payload: { ok: false, error: "forbidden" } }, { kind: "error", error: "forbidden" }],
    ["a payload of another shape", { kind: "payload", payload: { ok: true, text: "hi" } }, { kind: "unsupported" }],
  ] as const)("%s", (_name, outcome, expected) => {
    expect(readListProvidersOutcome(outcome as never)).toEqual(expected);
  });
});
