// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";

const fetchMock = vi.hoisted(() => vi.fn<(url: string, init?: RequestInit) => Promise<Response>>());
vi.mock("#/hub/http", () => ({ appFetch: fetchMock }));

import { fetchNodeConfig, normalizeCodexModelSource, normalizeNodeConfig } from "./config";

const cfg = { serverUrl: "http://hub", token: "tok" };
const reply = (body: unknown, status = 200, type = "application/json") =>
  new Response(typeof body === "string" ? body : JSON.stringify(body), { status, headers: { "content-type": type } });

beforeEach(() => fetchMock.mockReset());

describe("fetchNodeConfig", () => {
  it.each([
    ["404", reply({}, 404), null],
    ["501", reply({}, 501), null],
    ["a non-JSON type", reply({ config_revision: 1 }, 200, "text/html"), null],
    ["ok false", reply({ ok: false, config_revision: 1 }), null],
    ["no numeric revision", reply({ ok: true, config_revision: "3" }), null],
  ])("%s reads as no configuration", async (_name, response, out) => {
    fetchMock.mockResolvedValueOnce(response);
    expect(await fetchNodeConfig(cfg, "a/b")).toBe(out);
    expect(fetchMock.mock.calls[0][0]).toBe("http://hub/api/nodes/a%2Fb/config");
  });

  it("throws the status on another failure", async () => {
    fetchMock.mockResolvedValueOnce(reply({}, 500));
    await expect(fetchNodeConfig(cfg, "n")).rejects.toThrow("HTTP 500");
  });
});

describe("node configuration", () => {
  it("normalises flags, lists and the variant fallbacks", () => {
    const out = normalizeNodeConfig(
      {
        config_revision: 2,
        model: 5,
        agents: ["a", 1],
        grok_login_capable: "yes",
        codex_provider_switch_capable: false,
        codex_login_state: "weird",
        grok_models: ["https://x"],
        grok_quota: { status: "ok" },
        config_snapshot: { modelVariant: "fast", opencode_variant_config_capable: true },
        channels: "web",
        last_update: { update_id: "u", terminal: "true" },
      },
      "n1",
    );
    expect(out).toMatchObject({
      node_id: "n1",
      model: null,
      agents: ["a"],
      grok_login_capable: false,
      codex_provider_switch_capable: null,
      model_variant: "fast",
      variant_capable: true,
      channels: "web",
      mcp_health: null,
      last_update: { update_id: "u", status: null, terminal: false },
    });
    for (const key of ["codex_login_state", "codex_login_capable", "grok_models", "grok_quota", "codex_model_source"]) expect(out).not.toHaveProperty(key);
  });

  it.each([
    ["the reply's text", "slow", "slow"],
    ["the reply's null", null, null],
    ["the snapshot's without one in the reply", undefined, "fast"],
    ["the snapshot's over a reply that is no text", 3, "fast"],
  ])("model variant: %s", (_n, variant, expected) => {
    const reply: Record<string, unknown> = { config_revision: 1, config_snapshot: { modelVariant: "fast" } };
    if (variant !== undefined) reply.model_variant = variant;
    expect(normalizeNodeConfig(reply, "n1")?.model_variant).toBe(expected);
  });

  it.each([
    [null, null],
    [{ kind: "hub_provider", provider_id: " " }, undefined],
    [{ kind: "other" }, undefined],
    [
      { kind: "hub_provider", provider_id: " p ", protocol: "openai-chat-completions", revision: "1", pending: 1 },
      { kind: "hub_provider", provider_id: "p", provider_label: null, protocol: "openai-chat-completions", model: null, revision: null, generation: null, updated_at: null, pending: false },
    ],
    [
      { kind: "official_account", protocol: "openai-responses", model: " m ", updated_at: 5 },
      { kind: "official_account", provider_label: null, protocol: null, model: "m", revision: null, generation: null, updated_at: 5, pending: false },
    ],
  ])("codex model source %j", (value, out) => expect(normalizeCodexModelSource(value)).toEqual(out));
});
