import { describe, expect, it } from "vitest";
import { transferPage } from "./idleRecipients";

const nodes = ["amy", "Ben", "cai", "dora", "eve", "finn", "gus"].map((alias, i) => ({ alias, nodeId: `n${i}` }));
const aliases = (out: { shown: Array<{ alias: string }> }) => out.shown.map((n) => n.alias);

describe("the transfer list's pages", () => {
  it.each([
    ["first page of seven", "", 0, ["amy", "Ben", "cai", "dora", "eve"], { page: 0, hasPrevious: false, hasMore: true }],
    ["second page", "", 1, ["finn", "gus"], { page: 1, hasPrevious: true, hasMore: false }],
    ["a page past the end is the last", "", 9, ["finn", "gus"], { page: 1, hasPrevious: true, hasMore: false }],
    ["search in any case narrows before paging", "B", 1, ["Ben"], { page: 0, hasPrevious: false, hasMore: false }],
    ["nothing found", "zz", 0, [], { page: 0, hasPrevious: false, hasMore: false }],
  ])("%s", (_, query, page, shown, flags) => {
    const out = transferPage(nodes, query, page);
    expect(aliases(out)).toEqual(shown);
    expect({ page: out.page, hasPrevious: out.hasPrevious, hasMore: out.hasMore }).toEqual(flags);
  });

  it("offers the search only when there are more than five", () => {
    expect(transferPage(nodes, "", 0).searchable).toBe(true);
    expect(transferPage(nodes.slice(0, 5), "", 0).searchable).toBe(false);
  });
});
