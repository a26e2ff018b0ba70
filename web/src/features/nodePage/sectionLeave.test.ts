import { afterEach, describe, expect, it } from "vitest";
import type { ScreenState } from "#/features/shell/screenState";
import { leavesNodePage, leaveWhenConfirmed, setLeavePrompt, setSectionLeaveGuard } from "./sectionLeave";

describe("leaving the node page", () => {
  const detail: ScreenState = { name: "nodeDetail", alias: "dev" };
  it.each<[string, ScreenState, ScreenState, boolean]>([
    ["the same page of the same agent stays mounted", detail, { name: "nodeDetail", alias: "dev", focusRules: true }, false],
    ["another agent's page replaces it", detail, { name: "nodeDetail", alias: "ops" }, true],
    ["the info view of the same agent is another page", detail, { name: "nodeInfo", alias: "dev" }, true],
    ["the agent's chat", detail, { name: "chat", alias: "dev" }, true],
    ["not on a node page, nothing to leave", { name: "chat", alias: "dev" }, { name: "nodeDetail", alias: "dev" }, false],
  ])("%s", (_, from, to, leaves) => expect(leavesNodePage(from, to)).toBe(leaves));

  const releases: Array<() => void> = [];
  afterEach(() => releases.splice(0).forEach((r) => r()));

  it("asks only while a section holds unsaved work, and goes on only when the user chose to leave", () => {
    let unsaved = false;
    let asked: (() => void) | null = null;
    releases.push(setSectionLeaveGuard(() => unsaved), setLeavePrompt((proceed) => (asked = proceed)));
    let went = 0;
    leaveWhenConfirmed(() => (went += 1));
    expect([went, asked]).toEqual([1, null]);

    unsaved = true;
    leaveWhenConfirmed(() => (went += 1));
    expect(went).toBe(1);
    (asked as unknown as () => void)();
    expect(went).toBe(2);
  });

  it("without a page to ask through, unsaved work elsewhere does not hold navigation", () => {
    releases.push(setSectionLeaveGuard(() => true));
    let went = false;
    leaveWhenConfirmed(() => (went = true));
    expect(went).toBe(true);
  });

  it("an older page's release keeps the newer page's prompt", () => {
    let asks = 0;
    const releaseOld = setLeavePrompt(() => {});
    releases.push(setLeavePrompt(() => (asks += 1)), setSectionLeaveGuard(() => true));
    releaseOld();
    leaveWhenConfirmed(() => {});
    expect(asks).toBe(1);
  });
});
