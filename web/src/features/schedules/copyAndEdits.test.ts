import { describe, expect, it } from "vitest";
import { translate } from "#/i18n/translate";
import { copyScheduleForm, describePatch, editIntentErrorText, machineEditPatch, machineEntry, matchesNode, nodeChoices } from "./copyAndEdits";
import type { Schedule } from "./model";
import "./texts";
import "./screenTexts";

const zh = (key: string, params?: Record<string, unknown>) => translate(key, params, "zh");
const now = Date.parse("2027-03-10T04:00:00Z"); // 12:00 in Shanghai
const once = (run_at: string, timezone = "Asia/Shanghai"): Schedule => ({ schedule_id: "s1", name: "日报", target_node_id: "n1", task_content: "写日报", timezone, schedule: { type: "once", run_at } });

describe("copying a schedule", () => {
  it.each([
    ["a time still ahead stays", "2027-03-10T06:00:00Z", "Asia/Shanghai", now, "2027-03-10T14:00"],
    ["earlier today moves to tomorrow", "2027-03-10T01:00:00Z", "Asia/Shanghai", now, "2027-03-11T09:00"],
    ["three days ago moves to tomorrow", "2027-03-07T01:00:00Z", "Asia/Shanghai", now, "2027-03-11T09:00"],
    // 09:00 in New York before the clock change on 14 March stays 09:00 after it.
    ["across a clock change the wall time holds", "2027-03-13T14:00:00Z", "America/New_York", Date.parse("2027-03-14T20:00:00Z"), "2027-03-15T09:00"],
  ])("%s", (_what, runAt, zone, at, want) => {
    const f = copyScheduleForm(once(runAt, zone), at, " 副本");
    expect(f.name).toBe("日报 副本");
    expect(f.runAt).toBe(want);
    expect(f.task).toBe("写日报");
  });
});

describe("the node filter", () => {
  const aliasOf = (s: Schedule) => String(s.target_alias ?? "");
  const list: Schedule[] = [
    { schedule_id: "a", target_node_id: "n2", target_alias: "部署" },
    { schedule_id: "b", target_node_id: "n1", target_alias: "zeta" },
    { schedule_id: "c", target_node_id: "n2", target_alias: "部署" },
    { schedule_id: "d", target_alias: "old-alias" },
  ];
  it("lists each target once with its count, Han before Latin, and keeps alias-only plans apart", () => {
    expect(nodeChoices(list, aliasOf)).toEqual([
      { nodeId: "n2", alias: "部署", count: 2 },
      { nodeId: "alias:old-alias", alias: "old-alias", count: 1 },
      { nodeId: "n1", alias: "zeta", count: 1 },
    ]);
    expect(list.filter((s) => matchesNode(s, "alias:old-alias", aliasOf)).map((s) => s.schedule_id)).toEqual(["d"]);
    expect(list.filter((s) => matchesNode(s, null, aliasOf))).toHaveLength(4);
  });
});

describe("machine schedule edits", () => {
  const cron = machineEntry({ id: "c1", kind: "cron", frequency: "0 9 * * *", enabled: true, revision: 3 })!;
  it.each([
    [{ enabled: true, cron: "0 9 * * *" }, null],
    [{ enabled: true, cron: " 0  9 * * * " }, null],
    [{ enabled: false, cron: "0 9 * * *" }, { enabled: false }],
    [{ enabled: true, cron: "30 8 * * 1-5" }, { cron: "30 8 * * 1-5" }],
  ])("%j sends %j", (draft, want) => expect(machineEditPatch(cron, draft)).toEqual(want));

  it("only versioned entries can be edited, and only a cron entry's expression", () => {
    expect(machineEntry({ id: "x", kind: "systemd", revision: "3" })?.revision).toBeNull();
    const timer = machineEntry({ id: "t", kind: "systemd", enabled: true, revision: 1, frequency: "daily" })!;
    expect(machineEditPatch(timer, { enabled: true, cron: "0 1 * * *" })).toBeNull();
    expect(machineEntry({ kind: "cron" })).toBeNull();
  });

  it("a proposed change reads in words", () => {
    expect(describePatch({ enabled: false, cron: "30 4 * * 1-5" }, zh)).toBe("停用 · cron 改为 30 4 * * 1-5");
    expect(describePatch({ enabled: true }, zh)).toBe("启用");
    expect(describePatch("junk", zh)).toBe("");
  });

  it.each([
    ["revision_conflict", "计划在节点侧已变化，列表已刷新，请重新操作。"],
    ["edit_in_flight", "已有一条待应用的编辑意向，等节点确认后再试。"],
    ["node_owner_unclaimed", "仅节点 owner 能修改该节点的计划。"],
    ["watcher_not_in_network", "关注人必须是这个网络里的人。"],
    ["something_else", "the Hub's words"],
  ])("%s reads %s", (code, want) => expect(editIntentErrorText(code, "the Hub's words", zh)).toBe(want));
});
