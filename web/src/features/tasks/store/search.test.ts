import { describe, expect, it } from "vitest";
import { readRequirementRow, type Task } from "#/hub/requirements/rows";
import { highlightRanges, matchTask, searchTerms, seqQuery, typoSuggestion } from "./search";

const task = (fields: Record<string, unknown>): Task => readRequirementRow({ id: "req_1a2b3c4d-9999", name: "Deploy preview", createdAt: "", seq: 12, ...fields })!;
const ctx = { personName: (_k: string, id: string) => (id === "u1" ? "Ann Lee" : id), projectName: (id: string) => (id === "p1" ? "Website" : "") };

describe("search", () => {
  it("normalises full-width queries and keeps distinct terms", () => {
    expect([seqQuery("＃１２"), seqQuery("#12a"), searchTerms("  Ａb  ab c ")]).toEqual([12, null, ["ab", "c"]]);
  });

  it.each<[string, Record<string, unknown>, string, string | null]>([
    ["a full-width #12 is a number query", {}, "＃１２", "seq"],
    ["#12 matches only seq 12", { seq: 13 }, "#12", null],
    ["req_ and 7 characters matches only the exact id", {}, "req_1a2b3c4", null],
    ["the whole id", {}, "req_1a2b3c4d-9999", "id"],
    ["every term in the title", {}, "preview deploy", "title"],
    ["a term in tags only", { tags: ["backend"] }, "deploy backend", "tags"],
    ["a term in the description's link text", { description: "see [the runbook](https://x)" }, "runbook", "description"],
    ["a markup address is not text", { description: "see [docs](https://secret.example)" }, "secret", null],
    ["an owner's name", { owner: { kind: "user", id: "u1" }, participants: [] }, "ann", "other"],
    ["a project's name", { project_id: "p1" }, "website", "other"],
    ["one term missing", {}, "deploy staging", null],
  ])("%s", (_, fields, q, kind) => expect(matchTask(task(fields), q, ctx)).toBe(kind));

  it("highlights by code points and merges overlaps", () => {
    expect(highlightRanges("😀abcab", ["ab", "bca"])).toEqual([[1, 6]]);
    expect(highlightRanges("Deploy DEPLOY", ["deploy"])).toEqual([[0, 6], [7, 13]]);
  });

  it.each([
    ["one wrong letter", "deplyo previw", null],
    ["a single misspelt word", "previw", "preview"],
    ["a short word", "depl", null],
    ["nothing near", "staging", null],
  ])("typo suggestion: %s", (_, q, expected) => expect(typoSuggestion(q, [task({})])).toBe(expected));
});
