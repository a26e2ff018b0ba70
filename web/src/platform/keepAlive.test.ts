import { describe, expect, it, vi } from "vitest";
import {
  KEEPALIVE_TASK_NAME,
  keepAliveAvailable,
  keepAliveLastError,
  keepAliveRunning,
  keepAliveTaskActive,
  setKeepAliveBootHook,
  startKeepAlive,
  stopKeepAlive,
  subscribeKeepAlive,
} from "./keepAlive";

describe("keep-alive on the desktop", () => {
  it("is never available and fails to start with the fixed text", async () => {
    expect(KEEPALIVE_TASK_NAME).toBe("RavoKeepAlive");
    expect([keepAliveAvailable, keepAliveRunning(), keepAliveTaskActive()]).toEqual([false, false, false]);
    const seen = vi.fn();
    const unsubscribe = subscribeKeepAlive(seen);
    expect(await startKeepAlive()).toBe("当前安装包不支持(需要 0.2.107 或更新的安卓版)");
    expect(keepAliveLastError()).toBe("当前安装包不支持(需要 0.2.107 或更新的安卓版)");
    expect(seen).toHaveBeenCalledTimes(1);

    // Stopping clears the error and runs the stored hook exactly once.
    const hook = vi.fn();
    setKeepAliveBootHook(hook);
    await stopKeepAlive();
    await stopKeepAlive();
    expect(hook).toHaveBeenCalledTimes(1);
    expect(keepAliveLastError()).toBeNull();
    expect(seen).toHaveBeenCalledTimes(3);
    unsubscribe();
    await startKeepAlive();
    expect(seen).toHaveBeenCalledTimes(3);
    await stopKeepAlive();
  });
});
