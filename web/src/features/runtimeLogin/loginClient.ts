// The device sign-in commands over the page's Hub transport: each request
// aborts a little after the Hub's own wait, and that bound is handed to the
// native transport too, so an abandoned long poll never holds a pooled
// connection for the transport's default time.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { appFetch } from "#/hub/http";
import { hubPath } from "#/hub/path";
import { withAbortTimer } from "#/hub/timers";
import { LOGIN_ABORT_MARGIN_MS } from "./constants";
import { runLoginCommand, type CommandOutcome, type DeviceRuntime, type LoginTransport } from "./deviceLogin";

const sleep = (ms: number, signal?: AbortSignal) =>
  new Promise<void>((resolve) => {
    const timer = setTimeout(resolve, ms);
    signal?.addEventListener(
      "abort",
      () => {
        clearTimeout(timer);
        resolve();
      },
      { once: true },
    );
  });

const transport = (cfg: HubConfig): LoginTransport => ({
  async send(method, path, body, waitMs, signal) {
    const limit = waitMs + LOGIN_ABORT_MARGIN_MS;
    const timer = withAbortTimer(limit, signal);
    try {
      const response = await appFetch(cfg.serverUrl.replace(/\/+$/, "") + path, {
        method,
        headers: { ...hubHeaders(cfg), Accept: "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal: timer.signal,
        timeoutMs: limit,
      });
      return { status: response.status, text: await response.text() };
    } finally {
      timer.done();
    }
  },
  sleep,
});

const target = (cfg: HubConfig, runtime: DeviceRuntime, nodeId: string) => ({ runtime, nodeId, networkId: cfg.networkId || undefined });

export const runDeviceLoginCommand = (cfg: HubConfig, runtime: DeviceRuntime, nodeId: string, action: "start" | "cancel", options: { loginId?: string } = {}, signal?: AbortSignal): Promise<CommandOutcome> =>
  runLoginCommand(target(cfg, runtime, nodeId), action, options, transport(cfg), hubPath, signal);

// Ends a login the user walked away from. Nothing waits on it and nothing it
// answers is shown.
export async function cancelDeviceLoginBestEffort(cfg: HubConfig, runtime: DeviceRuntime, nodeId: string, loginId?: string): Promise<void> {
  const io = transport(cfg);
  const t = target(cfg, runtime, nodeId);
  let reads = 0;
  const once: LoginTransport = { send: io.send, sleep: async (ms, signal) => (reads++ > 0 ? Promise.reject(new Error("done")) : io.sleep(ms, signal)) };
  await runLoginCommand(t, "cancel", { loginId, waitMs: 0 }, once, hubPath).catch(() => undefined);
}
