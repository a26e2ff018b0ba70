import { describe, expect, it, vi } from "vitest";
import type { NativeInvoke } from "#/platform/native";
import { createLocalHubClient, localHubSessionOf } from "./client";

describe("local Hub client", () => {
  it("parses each command's JSON text and passes no arguments", async () => {
    const invoke = vi.fn(async (cmd: string) =>
      cmd === "local_daemon_scan" ? JSON.stringify({ supported: false, reason: "no" }) : JSON.stringify({ state: "running", session: null }),
    ) as unknown as NativeInvoke & ReturnType<typeof vi.fn>;
    const client = createLocalHubClient(invoke);
    expect(await client.localHubStatus()).toEqual({ state: "running", session: null });
    expect(await client.scanLocalDaemon()).toEqual({ supported: false, reason: "no" });
    expect(invoke.mock.calls).toEqual([["local_hub_status"], ["local_daemon_scan"]]);
  });

  it("rejects with the native text", async () => {
    const invoke = vi.fn(async () => {
      throw "bundled local Hub is missing: /x";
    }) as unknown as NativeInvoke;
    await expect(createLocalHubClient(invoke).startLocalHub()).rejects.toBe("bundled local Hub is missing: /x");
  });

  it.each([
    [{ state: "running", session: { serverUrl: "http://127.0.0.1:9200", token: "t" } }, undefined, "ok"],
    [{ state: "error", session: null, error: "local Hub did not become ready: x" }, undefined, "local Hub did not become ready: x"],
    [{ state: "stopped", session: null, error: null }, undefined, "本地工作区启动后没有返回会话"],
    [{ state: "stopped" }, "本地工作区启动后没有返回会话(状态:stopped)", "本地工作区启动后没有返回会话(状态:stopped)"],
  ])("a start answering %j", (result, fallback, outcome) => {
    let got: string;
    try {
      localHubSessionOf(result, fallback);
      got = "ok";
    } catch (error) {
      got = (error as Error).message;
    }
    expect(got).toBe(outcome);
  });
});
