import { beforeAll, describe, expect, it } from "vitest";
import type { HubProvider } from "#/hub/providers/records";
import { setLanguagePreference } from "#/i18n/translate";
import { hubDefaultModel, hubProviderIncompatibility, hubProviderMode, hubProviderRows } from "./hubProviders";

beforeAll(() => setLanguagePreference("zh"));

const provider = (over: Partial<HubProvider>): HubProvider => ({
  id: "p",
  label: "P",
  enabled: true,
  protocol: "openai-responses",
  baseUrl: "https://h/v1",
  models: ["gpt-5"],
  revision: 1,
  credential_present: true,
  verification: "not_checked",
  verified_at: null,
  verification_message: null,
  verification_latency_ms: null,
  compatible_runtimes: [],
  ...over,
});

describe("Hub providers in the wizard", () => {
  it.each([
    ["V2 takes a bare model under the provider", { models: ["gpt-5"] }, "opencode-cli", true, "p/gpt-5"],
    ["V2 keeps a provider/model pair", { models: ["x/y"] }, "opencode-cli", true, "x/y"],
    ["V2 takes the last part of a deeper path", { models: ["a/b/c"] }, "opencode-cli", true, "p/c"],
    ["Codex skips ids it cannot take", { models: ["a:..:b", "org/m", "gpt-5"] }, "codex-app-server", false, "gpt-5"],
    ["Codex with none usable", { models: ["a:..:b"] }, "codex-app-server", false, ""],
    ["others take the first", { models: ["m1", "m2"] }, "claude-agent-sdk", false, "m1"],
  ] as const)("default model: %s", (_, over, runtime, v2, expected) => {
    expect(hubDefaultModel(provider({ ...over, models: [...over.models] }), runtime, v2)).toBe(expected);
  });

  it.each([
    ["disabled", { enabled: false }, "opencode-cli", true, "已停用"],
    ["no credential", { credential_present: false }, "opencode-cli", true, "缺少密钥"],
    ["V2 takes any protocol", { protocol: "anthropic-messages" as const }, "opencode-cli", true, null],
    ["Claude needs Anthropic messages", { protocol: "openai-chat-completions" as const }, "claude-agent-sdk", false, "协议不匹配"],
    ["Claude through a second endpoint", { protocol: "openai-responses" as const, endpoints: { "anthropic-messages": "https://h/anthropic" } }, "claude-agent-sdk", false, null],
    ["Codex needs responses and a plain model", { models: ["a/b"] }, "codex-app-server", false, "协议不匹配"],
  ])("compatibility: %s", (_, over, runtime, v2, expected) => {
    expect(hubProviderIncompatibility(provider(over), runtime, v2)).toBe(expected);
  });

  it("orders compatible first, then verified, not checked, failed, then by label", () => {
    const rows = hubProviderRows(
      [
        provider({ id: "off", label: "A", enabled: false, verification: "verified" }),
        provider({ id: "failed", label: "B", verification: "failed" }),
        provider({ id: "plain2", label: "D" }),
        provider({ id: "plain1", label: "C" }),
        provider({ id: "ok", label: "Z", verification: "verified" }),
      ],
      "opencode-cli",
      true,
    );
    expect(rows.map((r) => r.provider.id)).toEqual(["ok", "plain1", "plain2", "failed", "off"]);
  });

  it.each([
    ["codex-app-server", false, "codex_daemon_bind"],
    ["claude-agent-sdk", false, "post_create_apply_hub_provider"],
    ["opencode-cli", true, "post_create_apply_hub_provider"],
    ["opencode-cli", false, null],
    ["grok-build-acp", false, null],
  ] as const)("%s (V2 %s) → %s", (runtime, v2, mode) => {
    expect(hubProviderMode(runtime, v2)).toBe(mode);
  });
});
