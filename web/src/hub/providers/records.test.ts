// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { HubConfig } from "#/hub/config";
import { EMPTY_HUB_PROVIDER, hubProviderInput, parseHubProvider, parseHubProviderCatalog, validProviderBaseUrl, validSecondaryEndpoint, type HubProviderForm } from "./records";
import { buildHubProviderPendingSaveIntent, reconcileUnconfirmedHubProviderSave, saveHubProviderConfig } from "./save";

const record = (over: Record<string, unknown> = {}) => ({
  id: "team-gpt",
  label: "Team GPT",
  enabled: true,
  protocol: "openai-responses",
  baseUrl: "https://api.example/v1",
  models: ["gpt-5", "gpt-5-mini"],
  revision: 2,
  source: "hub",
  credential_present: true,
  verification: "not_checked",
  verified_at: null,
  verification_message: null,
  verification_latency_ms: null,
  compatible_runtimes: ["codex-tui"],
  ...over,
});
const form = (over: Partial<HubProviderForm> = {}): HubProviderForm => ({
  ...EMPTY_HUB_PROVIDER,
  id: "team-gpt",
  label: " Team GPT ",
  baseUrl: "https://api.example/v1",
  models: "gpt-5，gpt-5-mini\n",
  key: "\u200Bsk-live-123\uFEFF",
  ...over,
});

describe("provider records", () => {
  it("reads a record of the known fields", () => {
    expect(parseHubProvider(record())?.id).toBe("team-gpt");
  });

  it.each<[string, Record<string, unknown>]>([
    ["an extra field", { key: "sk-leak" }],
    ["revision 0", { revision: 0 }],
    ["a runtime list for another protocol", { protocol: "anthropic-messages" }],
    ["a repeated model", { models: ["a", "a"] }],
    ["201 models", { models: Array.from({ length: 201 }, (_, i) => `m${i}`) }],
    ["a model starting with a dot", { models: [".x"] }],
    ["a base address with a query", { baseUrl: "https://api.example/v1?x=1" }],
    ["a secondary endpoint for its own protocol", { endpoints: { "openai-responses": "https://x.example" } }],
    ["a message of 501 characters", { verification_message: "m".repeat(501) }],
    ["an unknown verification", { verification: "maybe" }],
    ["a lower-case secret reference", { secret_key_ref: "team_key" }],
  ])("refuses %s", (_name, over) => {
    expect(parseHubProvider(record(over))).toBeNull();
  });

  it.each<[string, unknown, boolean]>([
    ["a catalogue of its network", { ok: true, network_id: "net", source: "hub", providers: [record()], secret_reference_supported: true }, true],
    ["another network's catalogue", { ok: true, network_id: "other", source: "hub", providers: [] }, false],
    ["two providers of one id", { ok: true, network_id: "net", source: "hub", providers: [record(), record({ label: "Again" })] }, false],
    ["one invalid provider", { ok: true, network_id: "net", source: "hub", providers: [record(), record({ id: "b", extra: 1 })] }, false],
    ["1001 providers", { ok: true, network_id: "net", source: "hub", providers: Array.from({ length: 1001 }, (_, i) => record({ id: `p${i}` })) }, false],
  ])("%s", (_name, reply, ok) => {
    expect(parseHubProviderCatalog(reply, "net") !== null).toBe(ok);
  });

  it.each([
    ["http://u:p@h", false],
    ["http://h/?", false],
    ["http://h/#", false],
    ["https://h:443", true],
    ["http://[::1]:8080/v1", true],
    ["ftp://h", false],
  ])("base address %s allowed: %s", (url, ok) => {
    expect(validProviderBaseUrl(url)).toBe(ok);
  });

  it.each([
    ["https://h:443", true],
    ["https://h:8443", false],
    ["http://h", false],
    ["https://h/a b", false],
  ])("secondary endpoint %s allowed: %s", (url, ok) => {
    expect(validSecondaryEndpoint(url)).toBe(ok);
  });
});

describe("provider form input", () => {
  it("trims the label, splits the models and strips invisible marks around the key", () => {
    expect(hubProviderInput(form())).toEqual({
      id: "team-gpt",
      label: "Team GPT",
      enabled: true,
      protocol: "openai-responses",
      baseUrl: "https://api.example/v1",
      models: ["gpt-5", "gpt-5-mini"],
      revision: 0,
      key: "sk-live-123",
    });
  });

  it.each<[string, Partial<HubProviderForm>]>([
    ["a new provider without a credential", { key: "" }],
    ["a key and a vault reference", { secretKeyRef: "TEAM_KEY" }],
    ["a key with a blank inside", { key: "sk live" }],
    ["an id starting with a dash", { id: "-x" }],
    ["a label of 101 characters", { label: "l".repeat(101) }],
    ["no models", { models: " , " }],
    ["a base address with user info", { baseUrl: "https://u@api.example" }],
    ["a secondary endpoint on another port", { endpoints: { "anthropic-messages": "https://x.example:8443" } }],
    ["a fractional revision", { revision: 1.5 }],
  ])("refuses %s", (_name, over) => {
    expect(hubProviderInput(form(over))).toBeNull();
  });

  it("accepts a saved provider without a key", () => {
    expect(hubProviderInput(form({ key: "", revision: 3 }))).toMatchObject({ revision: 3 });
    expect(hubProviderInput(form({ key: "", secretKeyRef: "TEAM_KEY" }))).toMatchObject({ secretKeyRef: "TEAM_KEY" });
  });
});

describe("saving a provider", () => {
  const cfg = { serverUrl: "https://hub.example/", token: "tok", networkId: "net" } as HubConfig;
  const tool = (payload: unknown) => new Response(JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: JSON.stringify(payload) }] } }));

  async function save(replies: unknown[], f: HubProviderForm = form(), server = cfg) {
    const sent: Array<{ args: Record<string, unknown>; noRedirect: boolean }> = [];
    const saved = await saveHubProviderConfig(server, f, null, {
      providerFetch: async (_url, init, noRedirect) => {
        sent.push({ args: JSON.parse(String(init.body)).params.arguments, noRedirect });
        return tool(replies.shift());
      },
    });
    return { saved, sent };
  }

  it("counts a save whose answer is the input at the next revision, sent without redirects", async () => {
    const { saved, sent } = await save([{ ok: true, network_id: "net", provider: record({ revision: 1 }) }]);
    expect(saved?.revision).toBe(1);
    expect(sent).toHaveLength(1);
    expect(sent[0].noRedirect).toBe(true);
    expect(sent[0].args).toMatchObject({ action: "hub_put", id: "team-gpt", revision: 0, network_id: "net", provider: { key: "sk-live-123", models: ["gpt-5", "gpt-5-mini"] } });
  });

  it.each<[string, unknown]>([
    ["a read-back at revision + 2", { ok: true, network_id: "net", provider: record({ revision: 2 }) }],
    ["another label", { ok: true, network_id: "net", provider: record({ revision: 1, label: "Other" }) }],
    ["models in another order", { ok: true, network_id: "net", provider: record({ revision: 1, models: ["gpt-5-mini", "gpt-5"] }) }],
    ["no credential", { ok: true, network_id: "net", provider: record({ revision: 1, credential_present: false }) }],
    ["another network", { ok: true, network_id: "other", provider: record({ revision: 1 }) }],
    ["a refusal", { ok: false, error: "provider_admin_required" }],
  ])("returns null for %s", async (_name, reply) => {
    expect((await save([reply])).saved).toBeNull();
  });

  it("sends a new provider once more without its secondary endpoints when the Hub refuses them", async () => {
    const withEndpoint = form({ endpoints: { "anthropic-messages": "https://claude.example" } });
    const { saved, sent } = await save([{ ok: false, error: "invalid_hub_provider" }, { ok: true, network_id: "net", provider: record({ revision: 1 }) }], withEndpoint);
    expect(saved?.revision).toBe(1);
    expect(sent.map((s) => "endpoints" in (s.args.provider as object))).toEqual([true, false]);
  });

  it("refuses locally to a Hub address with user info", async () => {
    const { saved, sent } = await save([], form(), { ...cfg, serverUrl: "https://u:p@hub.example" });
    expect(saved).toBeNull();
    expect(sent).toEqual([]);
  });
});

describe("reconciling a save whose answer was lost", () => {
  const intentNew = buildHubProviderPendingSaveIntent(form(), "save")!;
  const intentEdit = buildHubProviderPendingSaveIntent(form({ key: "", revision: 2 }), "save_and_test")!;
  const committed = parseHubProvider(record({ revision: 1 }))!;

  it("records no key in the intent", () => {
    expect(JSON.stringify(intentNew)).not.toContain("sk-live");
    expect(intentNew).toMatchObject({ baseRevision: 0, expectedRevision: 1, mode: "save" });
  });

  it.each<[string, ReturnType<typeof buildHubProviderPendingSaveIntent>, unknown[] | null, string]>([
    ["no catalogue", intentNew, null, "read_failed"],
    ["the provider at the expected revision", intentNew, [committed], "committed"],
    ["a new provider absent", intentNew, [], "not_committed"],
    ["an edited provider still at its base", intentEdit, [parseHubProvider(record({ revision: 2 }))], "not_committed"],
    ["the expected revision with other models", intentNew, [parseHubProvider(record({ revision: 1, models: ["x"] }))], "conflict"],
    ["a revision further on", intentEdit, [parseHubProvider(record({ revision: 4 }))], "conflict"],
    ["an edited provider gone", intentEdit, [], "conflict"],
  ])("%s: %s", (_name, intent, catalogue, outcome) => {
    expect(reconcileUnconfirmedHubProviderSave(intent!, catalogue as never)).toBe(outcome);
  });
});
