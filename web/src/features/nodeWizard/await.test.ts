import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { CreateAwaiter } from "#/features/nodeCreate/createFlow";
import { setLanguagePreference } from "#/i18n/translate";
import { WIZARD_AWAIT_TIMING } from "./flow";

beforeAll(() => setLanguagePreference("zh"));
beforeEach(() => vi.useFakeTimers({ now: 0 }));
afterEach(() => vi.useRealTimers());

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Reads that each take `readMs`, with the times they started at.
function hub(readMs: number, answer: () => Record<string, unknown> | null = () => ({ status: "delivered" })) {
  const at: number[] = [];
  return {
    at,
    readRequest: async () => {
      at.push(Date.now());
      await sleep(readMs);
      return answer();
    },
    readSessions: async () => {
      await sleep(readMs);
      return [];
    },
  };
}

describe("the wizard's wait for a created node", () => {
  it("reads first at 1.2 s, then 1.5 s after each pass has ended, and gives up at 45 s", async () => {
    const h = hub(100);
    const awaiter = new CreateAwaiter({ requestId: "r", name: "a", runtime: "claude-agent-sdk" }, { ...h, sleep, now: Date.now, onStatus: () => {} }, WIZARD_AWAIT_TIMING);
    const done = awaiter.run();
    await vi.advanceTimersByTimeAsync(60000);
    const result = await done;
    expect(result.kind).toBe("timeout");
    // Each pass reads the request twice (before and after the sessions), 100 ms apart.
    const passStarts = h.at.filter((_, i) => i % 2 === 0);
    expect(passStarts.slice(0, 3)).toEqual([1200, 1200 + 300 + 1500, 1200 + 2 * (300 + 1500)]);
    // The limit is checked after a pass: none starts later than 45 s.
    expect(Math.max(...passStarts)).toBeLessThan(45000);
    expect(Date.now()).toBeGreaterThanOrEqual(45000);
  });

  it("lets a slow Hub finish each pass before the next one starts", async () => {
    const h = hub(4000);
    const awaiter = new CreateAwaiter({ requestId: "r", name: "a", runtime: "x" }, { ...h, sleep, now: Date.now, onStatus: () => {} }, WIZARD_AWAIT_TIMING);
    const done = awaiter.run();
    await vi.advanceTimersByTimeAsync(80000);
    await done;
    const passStarts = h.at.filter((_, i) => i % 2 === 0);
    expect(passStarts[1] - passStarts[0]).toBe(12000 + 1500);
  });

  it("without a request id reads nothing and ends in the time-out at 45 s", async () => {
    const h = hub(10);
    const awaiter = new CreateAwaiter({ requestId: "", name: "a", runtime: "x" }, { ...h, sleep, now: Date.now, onStatus: () => {} }, WIZARD_AWAIT_TIMING);
    const done = awaiter.run();
    await vi.advanceTimersByTimeAsync(44999);
    let settled = false;
    void done.then(() => (settled = true));
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await done).toEqual({ kind: "timeout", text: "已下发，但 45s 内未确认本次创建。可能仍在拉起或 Hub 未提供确认信息——稍后到 Agents 列表查看,不要重复创建。" });
    expect(h.at).toEqual([]);
  });

  it("confirms once the request succeeded and the node's session is live", async () => {
    let pass = 0;
    const awaiter = new CreateAwaiter(
      { requestId: "r", name: "a", runtime: "x" },
      {
        readRequest: async () => (++pass >= 4 ? { request_id: "r", child_name: "a", status: "succeeded", child_node_id: "n" } : { status: "started" }),
        readSessions: async () => [{ node_id: "n", alias: "a", status: "idle" }],
        sleep,
        now: Date.now,
        onStatus: () => {},
      },
      WIZARD_AWAIT_TIMING,
    );
    const done = awaiter.run();
    await vi.advanceTimersByTimeAsync(10000);
    expect(await done).toEqual({ kind: "confirmed" });
  });
});
