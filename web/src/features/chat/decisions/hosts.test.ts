// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { ChatRow } from "../model/chatRow";
import { chatRowView } from "../list/rowView";
import { decisionHostsFor, skillDraft } from "./hosts";

const ME = "ann";
const hostsOf = (row: ChatRow, recalled = false) => decisionHostsFor(chatRowView(row, "codex", ME), { recalled, local: Boolean(row._localId) });

describe("decision buttons under a conversation row", () => {
  it.each<[string, ChatRow, boolean, { skill: boolean; review: boolean }]>([
    ["my task waiting for its reply: a skill only", { task_id: "t1", from_name: ME, to_name: "codex", content: "部署到预发" }, false, { skill: true, review: false }],
    ["my task with the agent's reply: both", { task_id: "t2", from_name: ME, to_name: "codex", content: "部署到预发", result: "已部署" }, false, { skill: true, review: true }],
    ["a message still being sent is not a task yet", { _localId: "l1", _pending: true, from_name: ME, to_name: "codex", content: "部署" }, false, { skill: false, review: false }],
    ["a proactive row is never reviewed", { task_id: "m1", content: "", result: "提醒", _proactive: true }, false, { skill: false, review: false }],
    ["someone else's task: the reply can be reviewed, no skill", { task_id: "t3", from_name: "bob", to_name: "codex", content: "看看日志", result: "正常" }, false, { skill: false, review: true }],
    ["a recalled task offers nothing", { task_id: "t4", from_name: ME, to_name: "codex", content: "撤回的" }, true, { skill: false, review: false }],
  ])("%s", (_n, row, recalled, want) => {
    const hosts = hostsOf(row, recalled);
    expect({ skill: hosts.skill !== null, review: hosts.review !== null }).toEqual(want);
  });

  it("reviews the reply against what was asked, and puts a skill before the draft", () => {
    expect(hostsOf({ task_id: "t2", from_name: ME, to_name: "codex", content: "部署到预发", reply: "已部署" }).review).toEqual({ text: "部署到预发", evidence: "已部署" });
    expect(skillDraft("deploy-check", "再看一下")).toBe("/deploy-check 再看一下");
  });
});
