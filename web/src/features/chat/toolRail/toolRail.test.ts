import { describe, expect, it } from "vitest";
import { railPanelPlacement, railToolState, toggleRailTool } from "./placement";
import { chatInfoGroups, type ChatInfoFacts } from "../info/groups";
import { resolveChatInfoStatusTone } from "../info/status";

describe("rail panel placement", () => {
  it.each([
    // tool, pane, window, expected
    ["info", 1280, 1280, { kind: "docked", width: 360 }],
    ["logs", 1280, 1280, { kind: "docked", width: 480 }],
    // The conversation keeps its 340 px: the panel shrinks to what is left.
    ["logs", 800, 800, { kind: "docked", width: 416 }],
    ["rules", 700, 700, { kind: "docked", width: 316 }],
    // 600 - 44 - 340 < 260: never docked.
    ["info", 600, 600, { kind: "overlay", width: 360 }],
    ["rules", 600, 600, { kind: "overlay", width: 440 }],
    // A narrow pane: the overlay never covers the rail.
    ["tasks", 300, 300, { kind: "overlay", width: 256 }],
    ["info", 250, 250, { kind: "overlay", width: 206 }],
  ] as const)("%s in a %i px pane", (tool, pane, inner, expected) => {
    expect(railPanelPlacement(tool, pane, inner)).toEqual(expected);
  });

  it("does not dock before the pane is measured", () => {
    expect(railPanelPlacement("info", undefined, 1400).kind).toBe("overlay");
  });

  it("toggles one tool at a time", () => {
    expect(toggleRailTool(null, "files")).toBe("files");
    expect(toggleRailTool("files", "files")).toBeNull();
    expect(toggleRailTool("files", "logs")).toBe("logs");
  });

  it.each([
    ["info", null, false, "ready"],
    ["tasks", null, false, "ready"],
    ["rules", null, false, "needsNode"],
    ["logs", null, true, "ready"],
    ["files", "n1", false, "ready"],
  ] as const)("%s with node %s, session %s is %s", (tool, nodeId, hasSession, state) => {
    expect(railToolState(tool, { nodeId, hasSession })).toBe(state);
  });
});

describe("info panel groups", () => {
  const base: ChatInfoFacts = { nodeOpenable: true, hasDepartment: false, accounts: [], searchFiles: false, sideQuestions: false, fork: false, pin: false, mute: false, windowPin: false, sections: [] };
  const shape = (f: Partial<ChatInfoFacts>) => chatInfoGroups({ ...base, ...f }).map((g) => `${g.key}:${g.rows.join(",")}`);

  it.each([
    ["the smallest panel", {}, ["profile:alias", "actions:search"]],
    ["department and accounts follow the alias", { hasDepartment: true, accounts: ["codexLogin", "grokLogin"] }, ["profile:alias,department,codexLogin,grokLogin", "actions:search"]],
    ["without the node the accounts alone are first", { nodeOpenable: false, hasDepartment: true, accounts: ["agyLogin"], sections: ["rules"] }, ["profile:agyLogin", "actions:search"]],
    ["nothing of the node without the node", { nodeOpenable: false }, ["actions:search"]],
    ["actions in order", { fork: true, sideQuestions: true, searchFiles: true }, ["profile:alias", "actions:search,searchFiles,btw,fork"]],
    ["switches in order", { windowPin: true, mute: true, pin: true }, ["profile:alias", "actions:search", "preferences:pin,mute,windowPin"]],
    [
      "node sections in the panel's order, never overview, files or danger",
      { sections: ["overview", "files", "skills", "rules", "danger", "model"] },
      ["profile:alias", "actions:search", "node:section:rules,section:skills,section:model"],
    ],
  ] as const)("%s", (_name, facts, expected) => {
    expect(shape(facts as Partial<ChatInfoFacts>)).toEqual(expected);
  });
});

describe("info status tone", () => {
  it.each([
    [{ busy: true, status: "offline" }, "working"],
    [{ busy: false, status: "Offline" }, "offline"],
    [{ busy: false, status: "running" }, "working"],
    [{ busy: false, status: "idle", subtitle: "离线" }, "online"],
    [{ busy: false, subtitle: "离线 · 3 分钟前" }, "offline"],
    [{ busy: false, subtitle: "Processing" }, "working"],
    [{ busy: false, subtitle: "" }, "online"],
  ] as const)("%o is %s", (facts, tone) => {
    expect(resolveChatInfoStatusTone(facts)).toBe(tone);
  });
});
