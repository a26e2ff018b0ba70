import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { idsToHide, NO_SELECTION, selectableKey, selectedInOrder, startSelection, toggleSelection, withoutHidden } from "./selection";

// Newest first, as the conversation holds them.
const rows: ChatRow[] = [
  { _localId: "dmr_3", content: "pending" },
  { task_id: "t2", _localId: "dmr_2", content: "delivered, still known locally" },
  { task_id: "t1", content: "from the Hub" },
  { content: "no id at all" },
];

describe("selection mode", () => {
  it("starts on the pressed row and toggles rows in and out", () => {
    let s = startSelection("t1");
    expect(s).toEqual({ on: true, keys: ["t1"] });
    s = toggleSelection(s, "dmr_3");
    s = toggleSelection(s, "t1");
    expect(s.keys).toEqual(["dmr_3"]);
    // Off, a toggle changes nothing.
    expect(toggleSelection(NO_SELECTION, "t1")).toBe(NO_SELECTION);
  });

  it("knows a row by its local id first, then its task id, never by position", () => {
    expect(rows.map(selectableKey)).toEqual(["dmr_3", "dmr_2", "t1", null]);
  });

  it("lists the chosen rows oldest first", () => {
    expect(selectedInOrder(rows, ["dmr_3", "t1"]).map((r) => r.content)).toEqual(["from the Hub", "pending"]);
  });
});

describe("rows deleted from the view", () => {
  it("hides a row under every id it had when deleted", () => {
    const hidden = new Set(idsToHide(rows, ["dmr_2"]));
    expect([...hidden].sort()).toEqual(["dmr_2", "t2"]);
    // The next Hub page carries the row without its local id: still hidden.
    expect(withoutHidden([{ task_id: "t2", content: "Hub copy" }, rows[2]], hidden).map((r) => r.task_id)).toEqual(["t1"]);
  });

  it.each([
    ["nothing hidden", new Set<string>()],
    ["only ids of other rows", new Set(["t9", "dmr_9"])],
  ])("keeps the same array with %s", (_name, hidden) => {
    expect(withoutHidden(rows, hidden)).toBe(rows);
  });
});
