// @vitest-environment node
import { beforeAll, describe, expect, it } from "vitest";
import type { DaemonSnapshot } from "#/hub/providers/bind";
import type { HubProvider } from "#/hub/providers/records";
import { setLanguagePreference } from "#/i18n/translate";
import { EMPTY_GIT_WORKTREE_FORM } from "./worktree";
import { ensureCodexWizardHubProviderBinding, reusableBoundEntry } from "./codexBinding";
import { buildWizardSpec, InvalidDaemonProviderError, type WizardSpecInput } from "./flow";
import { managedCodexChoices, managedReference } from "./managedConfig";
import { parseManagedSnapshot } from "#/features/daemon/providerSnapshot";

beforeAll(() => setLanguagePreference("zh"));

const cfg = { serverUrl: "https://hub.example", token: "tok", networkId: "net" };
const BOUND = "hub_0123456789abcdef01234567";

const provider = (over: Partial<HubProvider> = {}): HubProvider => ({
  id: "team",
  label: "团队",
  enabled: true,
  protocol: "openai-responses",
  baseUrl: "https://models.example/v1",
  models: ["gpt-a", "gpt-b"],
  revision: 4,
  credential_present: true,
  verification: "verified",
  verified_at: 1,
  verification_message: null,
  verification_latency_ms: 20,
  compatible_runtimes: ["codex-tui"],
  ...over,
});

const hubKey = { runtime: "codex-tui", credential: { id: "hub_key", kind: "api_key", present: true } };
const boundEntry = (over: Record<string, unknown> = {}) => ({ id: BOUND, enabled: true, label: "Hub · 团队", baseUrl: "https://models.example/v1", models: ["gpt-a", "gpt-b"], runtimes: [hubKey], ...over });
const snapshot = (revision: number, providers: Record<string, unknown>[]): DaemonSnapshot => ({ revision, providers });

describe("a bound entry the wizard reuses", () => {
  it.each([
    ["the same provider, endpoint, models and a present Hub key", {}, "gpt-b", true],
    ["a model the entry does not offer", {}, "gpt-z", false],
    ["another endpoint", { baseUrl: "https://other.example/v1" }, "gpt-a", false],
    ["models in another order", { models: ["gpt-b", "gpt-a"] }, "gpt-a", false],
    ["a disabled entry", { enabled: false }, "gpt-a", false],
    ["an id not of the Hub's form", { id: "hub_XYZ" }, "gpt-a", false],
    ["a Hub key that is not present", { runtimes: [{ runtime: "codex-tui", credential: { id: "hub_key", kind: "api_key", present: false } }] }, "gpt-a", false],
    ["the key under the other runtime", { runtimes: [{ runtime: "claude", credential: hubKey.credential }] }, "gpt-a", false],
    ["a label from another provider", { label: "Hub · 别的" }, "gpt-a", false],
  ])("%s", (_, over, model, reused) => {
    expect(reusableBoundEntry(snapshot(2, [boundEntry(over)]), provider(), "https://models.example/v1", model) !== null).toBe(reused);
  });
});

type Answer = Record<string, unknown> | number;
// The Hub as the management tool answers it, with what was asked of it.
function hub(answers: Answer[]) {
  const actions: string[] = [];
  const providerFetch = async (_url: string, init: RequestInit) => {
    const body = JSON.parse(String(init.body)) as { params: { arguments: { action: string } } };
    actions.push(body.params.arguments.action);
    const next = answers.shift();
    if (next === undefined) throw new TypeError("network down");
    if (typeof next === "number") return new Response("", { status: next });
    return new Response(JSON.stringify({ jsonrpc: "2.0", id: 1, result: { content: [{ type: "text", text: JSON.stringify(next) }] } }), { status: 200 });
  };
  return { actions, deps: { providerFetch } };
}
const read = (revision: number, providers: Record<string, unknown>[]) => ({ ok: true, snapshot: { status: "ready", revision, providers } });
const reference = (over: Record<string, unknown> = {}) => ({ ok: true, provider_reference: { daemon_node_id: "d1", network_id: "net", provider_id: "team", provider_revision: 4, daemon_provider_id: BOUND, ...over } });

describe("binding a Hub provider for a Codex node", () => {
  it("binds, checks the daemon's next snapshot and hands back the reference the node starts with", async () => {
    const h = hub([read(7, []), reference(), read(8, [boundEntry()])]);
    const result = await ensureCodexWizardHubProviderBinding(cfg, provider(), "d1", "", "gpt-a", null, h.deps);
    expect(result).toEqual({ ok: true, reused: false, reference: { revision: 8, provider_id: BOUND, auth_id: "hub_key", model: "gpt-a" } });
    expect(h.actions).toEqual(["read", "hub_bind", "read"]);
  });

  it("reuses an entry bound earlier without binding again", async () => {
    const h = hub([read(3, [boundEntry()])]);
    expect(await ensureCodexWizardHubProviderBinding(cfg, provider(), "d1", "gpt-b", "gpt-a", null, h.deps)).toEqual({ ok: true, reused: true, reference: { revision: 3, provider_id: BOUND, auth_id: "hub_key", model: "gpt-b" } });
    expect(h.actions).toEqual(["read"]);
  });

  it.each([
    ["a provider without a Responses endpoint", provider({ protocol: "openai-chat-completions", compatible_runtimes: [] }), cfg, "", [], "provider_incompatible"],
    ["a provider without a stored key", provider({ credential_present: false }), cfg, "", [], "provider_incompatible"],
    ["a Hub address naming a user", provider(), { ...cfg, serverUrl: "https://u:p@hub.example" }, "", [], "insecure_transport"],
    ["a typed model the provider does not list", provider(), cfg, "gpt-z", [], "model_invalid"],
    ["a typed model that is not a plain id", provider({ models: ["a:..:b"] }), cfg, "a:..:b", [], "model_invalid"],
    ["a daemon snapshot that cannot be read", provider(), cfg, "", [503], "daemon_snapshot_unavailable"],
    ["a bind the Hub refuses", provider(), cfg, "", [read(1, []), { ok: false, error: "daemon_revision_conflict" }], "hub_bind_unconfirmed"],
    ["a reference for another daemon", provider(), cfg, "", [read(1, []), reference({ daemon_node_id: "d2" })], "invalid_provider_reference"],
    ["a reference at another provider revision", provider(), cfg, "", [read(1, []), reference({ provider_revision: 3 })], "invalid_provider_reference"],
    ["a read-back that skipped a revision", provider(), cfg, "", [read(1, []), reference(), read(3, [boundEntry()])], "hub_bind_mismatch"],
    ["a read-back without the entry", provider(), cfg, "", [read(1, []), reference(), read(2, [])], "hub_bind_mismatch"],
    ["a lost read-back", provider(), cfg, "", [read(1, []), reference()], "hub_bind_unconfirmed"],
  ] as const)("%s ends in its error", async (_, p, scope, typed, answers, error) => {
    const h = hub([...answers] as Answer[]);
    expect(await ensureCodexWizardHubProviderBinding(scope, p, "d1", typed, "gpt-a", null, h.deps)).toEqual({ ok: false, error });
  });
});

describe("daemon-managed Codex configurations", () => {
  const snap = parseManagedSnapshot({ revision: 5, providers: [
    { id: "ds", label: "DeepSeek", enabled: true, models: ["deepseek-v4-pro", "org/model", "deepseek-v4-pro"], runtimes: [{ runtime: "codex-tui", credentials: [{ id: "work", kind: "api_key", present: true }, { id: "chatgpt", kind: "chatgpt", present: true }] }] },
    { id: "off", enabled: false, models: ["m"], runtimes: [{ runtime: "codex-tui", credential: { id: "k", kind: "api_key", present: true } }] },
    { id: "login-only", enabled: true, models: ["m"], runtimes: [{ runtime: "codex-tui", credential: { id: "chatgpt", kind: "chatgpt", present: true } }] },
    { id: "no-key", enabled: true, models: ["m"], runtimes: [{ runtime: "codex-tui", credential: { id: "k", kind: "api_key", present: false } }] },
    // A collected key configuration lists its own models.
    { id: "mm", enabled: true, models: ["old"], runtimes: [{ runtime: "codex-tui", credentials: [{ id: "collected", kind: "api_key", present: true, models: ["MiniMax-M3"] }] }] },
  ] });

  it("offers only enabled providers with a stored API key, their key configurations and plain model ids once", () => {
    expect(managedCodexChoices(snap)).toEqual([
      { id: "ds", label: "DeepSeek", auths: [{ id: "work", models: ["deepseek-v4-pro"] }] },
      { id: "mm", label: "mm", auths: [{ id: "collected", models: ["MiniMax-M3"] }] },
    ]);
  });

  it.each([
    ["a whole selection", { providerId: "ds", authId: "work", model: "deepseek-v4-pro" }, { revision: 5, provider_id: "ds", auth_id: "work", model: "deepseek-v4-pro" }],
    ["no key configuration yet", { providerId: "ds", authId: "", model: "deepseek-v4-pro" }, null],
    ["a ChatGPT login as the key", { providerId: "ds", authId: "chatgpt", model: "deepseek-v4-pro" }, null],
    ["a model the provider does not have", { providerId: "ds", authId: "work", model: "gpt-x" }, null],
    ["a disabled provider", { providerId: "off", authId: "k", model: "m" }, null],
    ["the provider's model where the key configuration lists its own", { providerId: "mm", authId: "collected", model: "old" }, null],
  ])("%s", (_, sel, ref) => expect(managedReference(snap, sel)).toEqual(ref));
});

describe("the node spec with a daemon provider", () => {
  const input = (over: Partial<WizardSpecInput> = {}): WizardSpecInput => ({
    name: "codex-1",
    runtime: "codex-app-server",
    model: "",
    suggestedModels: [],
    permissionMode: "default",
    maxTurns: "",
    budget: "",
    generation: "v1",
    consent: false,
    codexAutoExec: true,
    workdir: "",
    worktree: EMPTY_GIT_WORKTREE_FORM,
    ...over,
  });
  const ref = { revision: 8, provider_id: BOUND, auth_id: "hub_key", model: "gpt-a" };

  it("carries the reference and runs the reference's model", () => {
    const spec = buildWizardSpec(input({ model: "typed", daemonProvider: ref }));
    expect(spec.model).toBe("gpt-a");
    expect((spec.flags as Record<string, unknown>).daemonProvider).toEqual(ref);
  });

  it.each([
    ["on another runtime", input({ runtime: "codex-sdk", daemonProvider: ref })],
    ["with a part missing", input({ daemonProvider: { ...ref, auth_id: "" } })],
    ["with a model that is no plain id", input({ daemonProvider: { ...ref, model: "a/b" } })],
  ])("is refused %s", (_, i) => expect(() => buildWizardSpec(i)).toThrow(InvalidDaemonProviderError));
});
