import { describe, expect, it } from "vitest";
import type { IssueLink } from "#/hub/requirements/values/issues";
import { addIssue, ISSUE_BAD_INPUT, ISSUE_DUPLICATE, ISSUE_TOO_MANY, issueSaveError, syncSource } from "./issueEdit";

const linked = (n: number): IssueLink[] => Array.from({ length: n }, (_, i) => ({ repo: "acme/app", number: i + 1, title: "" }));

describe("binding an issue", () => {
  it.each([
    ["the short form", "acme/web#12", { repo: "acme/web", number: 12 }],
    ["a page address", "https://github.com/acme/web/issues/7", { repo: "acme/web", number: 7 }],
  ])("takes %s", (_, typed, want) => {
    const r = addIssue(linked(1), typed);
    expect(r.ok && r.list[1]).toEqual({ ...want, title: "" });
  });

  it.each([
    ["not an issue", linked(0), "fix the login", ISSUE_BAD_INPUT],
    ["number zero", linked(0), "acme/web#0", ISSUE_BAD_INPUT],
    ["past the largest number", linked(0), "acme/web#10000001", ISSUE_BAD_INPUT],
    ["an address with a query", linked(0), "https://github.com/acme/web/issues/7?x=1", ISSUE_BAD_INPUT],
    ["the same issue as a page", linked(2), "https://github.com/acme/app/issues/2", ISSUE_DUPLICATE],
    ["a ninth issue", linked(8), "acme/web#99", ISSUE_TOO_MANY],
  ])("refuses %s", (_, list, typed, error) => {
    expect(addIssue(list, typed)).toEqual({ ok: false, error });
  });

  it("names the Hub's refusal apart from other failures", () => {
    expect(issueSaveError("invalid_issues")).toContain("invalid_issues");
    expect(issueSaveError("HTTP 500")).toBe("关联未保存，请重试。");
  });

  it("reads the sync source only when it is an issue page", () => {
    expect(syncSource("https://github.com/acme/web/issues/3")).toEqual({ repo: "acme/web", number: 3 });
    expect(syncSource("https://example.com/ticket/3")).toBeNull();
    expect(syncSource(null)).toBeNull();
  });
});
