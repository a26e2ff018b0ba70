// @vitest-environment happy-dom
import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { HubConfig } from "#/hub/config";
import { setLanguagePreference } from "#/i18n/translate";

const reads = vi.hoisted(() => ({ next: null as unknown, fail: null as Error | null }));
vi.mock("#/hub/nodes/config", () => ({
  fetchNodeConfig: vi.fn(async () => {
    if (reads.fail) throw reads.fail;
    return reads.next;
  }),
}));
vi.mock("#/hub/nodes/cache", () => ({
  peekCachedHubNode: (_cfg: unknown, selector: { alias?: string }) => ({ node_id: `id-${selector.alias}`, alias: selector.alias, runtime: "claude-code-cli" }),
  peekCachedSession: () => null,
  fetchHubNode: vi.fn(async () => ({ node: null, matches: [], fromCache: false })),
}));

const { ComposerModelControl } = await import("./ComposerModelControl");

beforeAll(() => setLanguagePreference("zh"));
afterEach(() => {
  document.body.innerHTML = "";
  reads.fail = null;
});

const cfg = { profileId: "p", serverUrl: "http://hub", token: "t", networkId: "n" } as HubConfig;

async function mount(alias: string) {
  render(<ComposerModelControl cfg={cfg} alias={alias} />);
  await act(async () => {});
}

describe("the composer's model chip", () => {
  it("stays away from a chat whose node reports no model and cannot switch", async () => {
    reads.next = { node_id: "id-plain", config_revision: 1, model: null, config_update_capable: false };
    await mount("plain");
    expect(screen.queryByTestId("chat-model-chip")).toBeNull();
  });

  it("shows a known model it cannot change, disabled with the reason", async () => {
    reads.next = { node_id: "id-fixed", config_revision: 1, model_effective: "anthropic/claude-sonnet-4", config_update_capable: false };
    await mount("fixed");
    const chip = screen.getByTestId("chat-model-chip") as HTMLButtonElement;
    expect([chip.textContent, chip.disabled]).toEqual(["anthropic/claude-sonnet-4", true]);
    expect(chip.title).toBe("此节点不是由 ravo 启动器托管的,无法远程改模型。请在它所在机器上执行 ravo node edit <name> --model <id> 后重启。");
  });

  it("offers the switch on a launcher-managed node", async () => {
    reads.next = { node_id: "id-managed", config_revision: 1, model_effective: "anthropic/claude-sonnet-4", config_update_capable: true };
    await mount("managed");
    expect((screen.getByTestId("chat-model-chip") as HTMLButtonElement).disabled).toBe(false);
  });

  it("says the sign-in is gone when the read is refused", async () => {
    reads.fail = new Error("HTTP 401");
    await mount("gone");
    expect(screen.getByTestId("chat-model-chip").textContent).toBe("登录已失效，读不到节点配置");
  });
});
