// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { RecentMap, skillCacheKey } from "./skillCache";
import { skillsWritable, lineDiffCounts, networkNodes, pendingCountOf, previousPublished, skillDraftProblems, skillRows, stripFrontMatter, suggestSkillSlug, visibleSkills } from "./skillRules";

beforeEach(() => setLanguagePreference("zh"));

describe("skill identifiers and drafts", () => {
  it.each([
    ["My Skill!", "my-skill"],
    ["代码评审", ""],
    ["-a", "a"],
    ["a--", "a"],
    ["a".repeat(70), "a".repeat(64)],
    ["Code.Review_v2", "code.review_v2"],
  ])("the name %j suggests %j", (name, slug) => expect(suggestSkillSlug(name)).toBe(slug));

  const draft = { name: "代码评审清单", slug: "code-review", version: "1.0.0", content: "# 评审" };
  it.each([
    ["a complete draft", {}, []],
    ["a slug starting with a hyphen", { slug: "-a" }, ["英文标识仅支持小写字母"]],
    ["an empty slug", { slug: "" }, ["请填写英文标识"]],
    ["262144 bytes of é", { content: "é".repeat(131072) }, []],
    ["262145 bytes", { content: "é".repeat(131072) + "a" }, ["技能内容不能超过 256 KB"]],
    ["no version", { version: " " }, ["请填写版本号"]],
  ])("%s", (_, over, problems) => {
    const found = skillDraftProblems({ ...draft, ...over });
    expect(found).toHaveLength(problems.length);
    problems.forEach((p, i) => expect(found[i].startsWith(p)).toBe(true));
  });
});

describe("skill rows", () => {
  const rows = skillRows([
    { skill_id: "1", slug: "review", name: "代码评审", status: "published", auto_sync_network: 1, source_alias: "架构师" },
    { skill_id: "2", slug: "deploy", name: "部署", status: "pending" },
    { skill_id: "3", slug: "odd", status: "weird" },
    { slug: "no-id" },
  ]);
  it("reads statuses, sync and names, and drops rows without an id", () => {
    expect(rows.map((r) => [r.id, r.name, r.status, r.synced])).toEqual([
      ["1", "代码评审", "published", true],
      ["2", "部署", "pending", false],
      ["3", "odd", "unknown", false],
    ]);
  });
  it.each([
    ["all", "", ["1", "2", "3"]],
    ["published", "", ["1"]],
    ["pending", "", ["2"]],
    ["all", "架构", ["1"]],
    ["all", "DEPLOY", ["2"]],
  ] as const)("tab %s with search %j shows %j", (tab, q, ids) => {
    expect(visibleSkills(rows, tab, q).map((r) => r.id)).toEqual(ids);
  });
  it("counts pending rows unless the Hub says how many", () => {
    expect(pendingCountOf(rows, undefined)).toBe(1);
    expect(pendingCountOf(rows, 4)).toBe(4);
  });
});

describe("review against the previous published version", () => {
  it.each([
    ["only the last newline differs", "# A\nstep\n", "# A\nstep", 0, 0],
    ["only line endings differ", "# A\nstep\n", "# A\r\nstep\r\n", 0, 0],
    ["one line changed", "# A\nstep one\nend\n", "# A\nstep two\nend\n", 1, 1],
    ["a line added in the middle", "a\nc\n", "a\nb\nc\n", 1, 0],
    ["everything replaced", "a\nb\n", "x\n", 1, 2],
  ])("%s", (_, before, after, added, removed) => expect(lineDiffCounts(before, after)).toEqual({ added, removed }));

  const rows = skillRows([
    { skill_id: "v1", slug: "review", status: "published", version: "1", updated_at: "2026-01-01T00:00:00Z" },
    { skill_id: "v2", slug: "review", status: "published", version: "2", updated_at: "2026-02-01T00:00:00Z" },
    { skill_id: "old", slug: "review", status: "archived", version: "0", updated_at: "2026-03-01T00:00:00Z" },
    { skill_id: "other", slug: "deploy", status: "published", updated_at: "2026-04-01T00:00:00Z" },
    { skill_id: "new", slug: "review", status: "pending", version: "3", updated_at: "2026-05-01T00:00:00Z" },
    { id: "first", slug: "lint", status: "pending" },
  ]);
  const byId = (id: string) => rows.find((r) => r.id === id)!;
  it("takes the newest published row of the same identifier, never the submission itself", () => {
    expect(previousPublished(rows, byId("new"))?.id).toBe("v2");
    expect(previousPublished(rows, byId("v2"))?.id).toBe("v1");
    expect(previousPublished(rows, byId("first"))).toBeNull();
  });
  it("reads an older Hub's active skill as published", () => {
    expect(skillRows([{ id: "s", slug: "x", status: "active" }])[0].status).toBe("published");
  });
  it("strips front matter only at the very start", () => {
    expect(stripFrontMatter("---\nname: x\n---\n# Body\n")).toBe("# Body\n");
    expect(stripFrontMatter("# Body\n---\nname: x\n---\n")).toBe("# Body\n---\nname: x\n---\n");
  });
});

describe("nodes to install on and to count for network sync", () => {
  const nodes = networkNodes(
    [
      { node_id: "n10", alias: "node-10" },
      { node_id: "n2", alias: "node-2" },
      { node_id: "n1", alias: "Node-1" },
      { node_id: "d1", alias: "daemon-host", kind: "daemon" },
      { node_id: "sup", alias: "supervisor" },
      { alias: "no-id" },
    ],
    ["sup"],
    [
      { alias: "node-10", status: "idle" },
      { node_id: "n2", alias: "renamed", status: "working" },
      { alias: "Node-1", status: "offline" },
      { alias: "supervisor", status: "idle" },
    ],
  );
  it("leaves supervisors out and sorts in natural order", () => expect(nodes.map((n) => [n.alias, n.online])).toEqual([["Node-1", false], ["node-2", true], ["node-10", true]]));
});

describe("whether the Hub takes skill writes", () => {
  it.each([
    ["a pending count", [], 0, true],
    ["a skill carrying the sync flag", [{ skill_id: "a", auto_sync_network: false }], undefined, true],
    ["neither", [{ skill_id: "a" }], undefined, false],
  ])("%s: %s", (_, skills, pending, writable) => expect(skillsWritable(skills, pending)).toBe(writable));
});

describe("the skills cache", () => {
  it("forgets the least recently used entry past its size", () => {
    const m = new RecentMap<number>(2);
    m.set("a", 1);
    m.set("b", 2);
    expect(m.get("a")).toBe(1);
    m.set("c", 3);
    expect([m.get("a"), m.get("b"), m.get("c"), m.count]).toEqual([1, undefined, 3, 2]);
  });
  it("keys by account, address without trailing slashes, network and a hash of the token", () => {
    const cfg = { profileId: "p1", serverUrl: "https://hub.example.com//", networkId: "n1", token: "tok-secret-1" };
    const key = skillCacheKey(cfg);
    expect(key).toBe(skillCacheKey({ ...cfg, serverUrl: "https://hub.example.com" }));
    expect(key).not.toContain("tok-secret-1");
    expect(key).not.toBe(skillCacheKey({ ...cfg, token: "tok-secret-2" }));
    expect(key).not.toBe(skillCacheKey({ ...cfg, networkId: "n2" }));
  });
});
