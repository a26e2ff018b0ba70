import { describe, expect, it } from "vitest";
import { peerActivityLabel, peerDuration } from "./peerLabels";

describe("peer card wording", () => {
  it.each([
    [0, { key: "chat.peer.instant" }],
    [999, { key: "chat.peer.instant" }],
    [59_999, { key: "chat.peer.seconds", params: { n: 59 } }],
    [60_000, { key: "chat.peer.minutes", params: { n: 1 } }],
    [61_000, { key: "chat.peer.minutesSeconds", params: { m: 1, s: 1 } }],
    [3_600_000, { key: "chat.peer.hours", params: { n: 1 } }],
    [3_660_000, { key: "chat.peer.hoursMinutes", params: { h: 1, m: 1 } }],
    // Above an hour the seconds no longer count.
    [3_659_000, { key: "chat.peer.hours", params: { n: 1 } }],
  ])("%d ms", (ms, label) => {
    expect(peerDuration(ms)).toEqual(label);
  });

  it.each([
    ["a file tool names the file", { kind: "tool" as const, tool: "edit" as const, file: "app.ts", steps: 4 }, ["chat.peer.tool", "chat.peer.edit", "", "chat.peer.count"]],
    ["a command names no file", { kind: "tool" as const, tool: "bash" as const, file: "app.ts", steps: null }, ["chat.peer.tool", "chat.peer.bash"]],
    ["no steps yet says nothing of steps", { kind: "queued" as const, steps: 0 }, ["chat.peer.queued"]],
    ["a received task", { kind: "pending" as const, steps: null }, ["chat.peer.received"]],
  ])("%s", (_, activity, keys) => {
    expect(peerActivityLabel(activity).map((l) => l.key)).toEqual(keys);
  });
});
