import { describe, expect, it } from "vitest";
import { RequirementsHubError } from "./errors";
import { readRequirementRow, readRequirementRows, type Task } from "./rows";

const base = { id: "req_1", name: "Ship it", createdAt: "2026-01-01T00:00:00Z" };

describe("readRequirementRow", () => {
  const cases: Array<[string, Record<string, unknown>, (t: Task | null) => void]> = [
    ["blank name dropped", { name: "   " }, (t) => expect(t).toBeNull()],
    ["no string id dropped", { id: 7 }, (t) => expect(t).toBeNull()],
    ["name cut to 80 code points, emoji kept whole", { name: "😀".repeat(81) }, (t) => expect([...t!.name]).toHaveLength(80)],
    ["unknown priority and column", { priority: "urgent", column: "review" }, (t) => expect([t!.priority, t!.column]).toEqual(["normal", "pool"])],
    ["javascript: external url dropped", { external_url: "javascript:x" }, (t) => expect(t!.externalUrl).toBeNull()],
    ["upper-case https external url kept", { external_url: "HTTPS://x" }, (t) => expect(t!.externalUrl).toBe("HTTPS://x")],
    ["seq 0", { seq: 0 }, (t) => expect(t!.seq).toBeNull()],
    ["seq 1.5", { seq: 1.5 }, (t) => expect(t!.seq).toBeNull()],
    ["seq 2^53", { seq: 2 ** 53 }, (t) => expect(t!.seq).toBeNull()],
    ["seq 12", { seq: 12 }, (t) => expect(t!.seq).toBe(12)],
    [
      "participants deduplicated by key, first kept",
      { owner: null, participants: [{ kind: "user", id: "u" }, { kind: "node", id: "u" }, { kind: "user", id: "u" }] },
      (t) => expect(t!.participants).toEqual([{ kind: "user", id: "u" }, { kind: "node", id: "u" }]),
    ],
    ["count pair done capped at total", { children: { total: 3, done: 9 } }, (t) => expect(t!.children).toEqual({ total: 3, done: 3 })],
    ["count pair of negatives and fractions", { children: { total: 2.9, done: -1 } }, (t) => expect(t!.children).toEqual({ total: 2, done: 0 })],
    [
      "edit_fields kept in the fixed order, others ignored",
      { viewer_can: { edit: false, edit_fields: ["checklist", "name", "column"] } },
      (t) => expect([t!.readOnly, t!.editFields]).toEqual([true, ["column", "checklist"]]),
    ],
    ["viewer_can edit true is not read-only", { viewer_can: { edit: true } }, (t) => expect(t!.readOnly).toBeUndefined()],
    ["summary row", { has_description: true, checklist_count: { total: 2, done: 1 } }, (t) =>
      expect([t!.summary, t!.hasDescription, t!.checklistCount]).toEqual([true, true, { total: 2, done: 1 }])],
    ["a checklist makes it no summary", { checklist: [{ id: "a", text: "x", done: 1 }, { id: "", text: "y" }], checklist_count: { total: 1 } }, (t) =>
      expect([t!.summary, t!.checklist]).toEqual([undefined, [{ id: "a", text: "x", done: false }]])],
    ["invalid tag list becomes empty", { tags: ["ok", "a\u007f"] }, (t) => expect(t!.tags).toEqual([])],
    ["invalid due becomes empty", { due: "2026-02-30" }, (t) => expect(t!.due).toBe("")],
    ["updated_at is read as updatedAt", { updated_at: "2026-01-02T00:00:00Z" }, (t) => expect(t!.updatedAt).toBe("2026-01-02T00:00:00Z")],
    ["agent owner of kind user is null", { agent_owner: { kind: "user", id: "u" } }, (t) => expect(t!.agentOwner).toBeNull()],
    ["empty project id becomes null", { project_id: "" }, (t) => expect(t!.projectId).toBeNull()],
    ["absent keys stay absent", {}, (t) => expect(["owner", "tags", "issues", "start", "projectId"].filter((k) => k in t!)).toEqual([])],
    ["late replies without an id dropped", { late_replies: [{ late_reply_id: "" }, { late_reply_id: "r", status: "ok", result: "x", created_at: "t" }] }, (t) =>
      expect(t!.lateReplies).toEqual([{ id: "r", status: "ok", result: "x", createdAt: "t" }])],
    ["last event needs a type and a parsable time", { last_event: { type: "edit", at: "nope" } }, (t) => expect(t!.lastEvent).toBeNull()],
    [
      "last event actor name trimmed",
      { last_event: { type: "edit", at: "2026-01-01T00:00:00Z", actor: { kind: "node", id: "n", display_name: " Bot " }, field: "" } },
      (t) => expect(t!.lastEvent).toMatchObject({ actor: { kind: "node", id: "n" }, actorName: "Bot", field: null }),
    ],
  ];
  it.each(cases)("%s", (_, fields, check) => check(readRequirementRow({ ...base, ...fields })));

  const peopleErrors: Array<[string, Record<string, unknown>, number, string]> = [
    ["owner present without participants", { owner: { kind: "user", id: "u" } }, 501, "请升级 Hub 以支持负责人和参与人"],
    ["participants not an array", { owner: null, participants: {} }, 502, "参与人格式错误"],
    ["a person of another kind", { owner: { kind: "bot", id: "u" }, participants: [] }, 502, "成员身份格式错误"],
    ["a participant with a blank id", { owner: null, participants: [{ kind: "user", id: " " }] }, 502, "成员身份格式错误"],
  ];
  it.each(peopleErrors)("people rule: %s", (_, fields, status, message) => {
    let caught: unknown;
    try {
      readRequirementRow({ ...base, ...fields });
    } catch (e) {
      caught = e;
    }
    expect(caught).toBeInstanceOf(RequirementsHubError);
    expect([(caught as RequirementsHubError).status, (caught as Error).message]).toEqual([status, message]);
  });

  it("a list skips malformed rows and flags archived ones", () => {
    const rows = readRequirementRows([{ ...base }, null, { id: "x", name: "" }, { ...base, id: "req_2", archived: true }]);
    expect(rows.map((r) => [r.id, r.archived])).toEqual([["req_1", undefined], ["req_2", true]]);
  });
});
