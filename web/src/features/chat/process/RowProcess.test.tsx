// @vitest-environment happy-dom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { MemoryStore } from "#/platform/storage";
import { clearAllChatProcessHistory, saveProcessTurnHistory, setDockedProcessTask, setProcessIndexStorage, MAX_TURNS_PER_CONVERSATION, MAX_CONVERSATIONS_PER_SCOPE, activateChatProcessScope } from "./history";
import { RowProcess } from "./RowProcess";
import { createEmptyProcessTurn, finalizeProcessTurn, reduceLocalIpcEvent, type ProcessTurn } from "./turn";

const T0 = Date.parse("2026-03-10T10:00:00Z");
const finished = (taskId: string, status: "completed" | "interrupted" = "completed"): ProcessTurn => {
  let turn = createEmptyProcessTurn(taskId, T0, "Codex");
  turn = reduceLocalIpcEvent(turn, { seq: 1, ts: new Date(T0 + 100).toISOString(), taskId, kind: "tool_start", data: { tool: "read_file", path: "src/app.ts" } }, { runtime: "Codex" });
  return finalizeProcessTurn(turn, status, T0 + 4_000);
};
const view = (taskId: string, alias = "bot") => render(<RowProcess scope="scope" alias={alias} row={{ task_id: taskId }} />);

// One store for the whole case: the index must outlive the memory.
const freshIndex = () => {
  const store = new MemoryStore();
  setProcessIndexStorage(() => store);
};

beforeAll(() => setLanguagePreference("zh"));
afterEach(() => {
  cleanup();
  clearAllChatProcessHistory();
  setProcessIndexStorage(null);
});

describe("a row's kept turn", () => {
  it("shows the finished turn folded to its summary, and its steps when opened", () => {
    freshIndex();
    saveProcessTurnHistory("scope", "bot", finished("t1", "interrupted"));
    view("t1");
    expect(screen.getByTestId("chat-row-process").dataset.status).toBe("interrupted");
    expect(screen.getByTestId("chat-row-process-summary").textContent).toContain("已停止 · 4 秒 · 1 个步骤");
    expect(screen.queryByTestId("chat-row-process-steps")).toBeNull();
    fireEvent.click(screen.getByTestId("chat-row-process-summary"));
    expect(screen.getByTestId("chat-row-process-steps").textContent).toContain("读取文件 app.ts");
  });

  it("appears when its turn ends while the row is on screen, and leaves the turn the dock shows to the dock", () => {
    freshIndex();
    view("t2");
    expect(screen.queryByTestId("chat-row-process")).toBeNull();
    act(() => setDockedProcessTask("bot", "t2"));
    act(() => saveProcessTurnHistory("scope", "bot", finished("t2")));
    expect(screen.queryByTestId("chat-row-process")).toBeNull();
    act(() => setDockedProcessTask("bot", null));
    expect(screen.getByTestId("chat-row-process").dataset.kept).toBe("turn");
  });

  it("says the steps were not kept for a task recorded before the memory was cleared, and nothing for one never recorded", () => {
    freshIndex();
    saveProcessTurnHistory("scope", "bot", finished("t3"));
    // A new scope clears the memory; the index stays.
    act(() => activateChatProcessScope("other"));
    view("t3");
    expect(screen.getByTestId("chat-row-process").dataset.kept).toBe("missing");
    expect(screen.getByTestId("chat-row-process").textContent).toBe("过程记录未保留");
    cleanup();
    view("never");
    expect(screen.queryByTestId("chat-row-process")).toBeNull();
  });

  it("keeps the newest turns per conversation and the newest conversations per scope", () => {
    freshIndex();
    for (let i = 0; i <= MAX_TURNS_PER_CONVERSATION; i++) saveProcessTurnHistory("scope", "bot", finished(`k${i}`));
    for (let i = 0; i < MAX_CONVERSATIONS_PER_SCOPE; i++) saveProcessTurnHistory("scope", `other-${i}`, finished("x"));
    // The oldest turn fell out of memory but is still in the index.
    view("k0");
    expect(screen.getByTestId("chat-row-process").dataset.kept).toBe("missing");
    cleanup();
    // The whole conversation fell out of memory after 24 newer ones.
    view("k1");
    expect(screen.getByTestId("chat-row-process").dataset.kept).toBe("missing");
    cleanup();
    view("x", "other-0");
    expect(screen.getByTestId("chat-row-process").dataset.kept).toBe("turn");
  });
});
