import { pinyin } from "pinyin-pro";
import { describe, expect, it } from "vitest";
import { agentRow, type AgentRow } from "./rows";
import { forcedGrouping, rowMatchesQuery } from "./search";
import { buildSections, prefixTeam, treeHeaders, type GroupContext, type RowFacts } from "./sections";
import { descriptionFor, descriptionSummary, inTab, readCollapsed, readTab, unreadBadgeColor, FIXED_BADGE_RED } from "./listModel";
import { rowMachineChip } from "./machineChip";
import { contextMenuPoint, longPressAct, movedTooFar } from "./longPress";
import { acceptCachedSessions, mergeSessions, scopeMemory, ScopeGate } from "./listMemory";

const row = (fields: Record<string, unknown>): AgentRow => agentRow(fields)!;
const initials = (alias: string) => pinyin(alias, { pattern: "first", toneType: "none", type: "array" }).join("").toLowerCase();

describe("search", () => {
  const deep = row({ alias: "writer", status: "idle", runtime: "deepseek", model: "deepseek-v3", node_id: "node_abc", network_id: "net-1", version: "2.5.0-preview.3" });
  const zhang = row({ alias: "张三", status: "offline", runtime: "codex", node_id: "node_z1", network_id: "net-2", codex_models: ["gpt"] });
  const down = row({ alias: "backup", status: "down", runtime: "claude" });
  it.each([
    ["status=离线", zhang, true],
    ["status=离线", down, true],
    ["status=离线", deep, false],
    ["status=idle", deep, true],
    ["离线", zhang, true],
    ["掉线", deep, false],
    ["de", deep, false],
    ["dee", deep, true],
    ["runtime=de", deep, true],
    ["model=v3", deep, true],
    ["zs", zhang, true],
    ["ZS", zhang, true],
    ["zx", zhang, false],
    ["node_id=node_ab", deep, true],
    ["node_id=node_zz", deep, false],
    ["node_abc", deep, true],
    ["node_ab", deep, false],
    ["node_id=", deep, false],
    ["missing", deep, true],
    ["未上报", zhang, false],
    ["reported", zhang, true],
    ["net=net-1", deep, true],
    ["net=net", deep, false],
    ["agent=preview", deep, true],
    ["  WRI ", deep, true],
  ])("%j on %s → %s", (query, r, expected) => {
    expect(rowMatchesQuery(r, query, initials)).toBe(expected);
  });

  it("matches initials only once the pinyin module gave them", () => {
    expect(rowMatchesQuery(zhang, "zs")).toBe(false);
  });

  it.each([
    ["status=离线", "status"],
    ["Runtime=codex", "runtime"],
    ["model=x", null],
    ["离线", null],
  ])("%j fixes the grouping %s", (q, g) => expect(forcedGrouping(q)).toBe(g));
});

describe("sections", () => {
  const facts = (over: Partial<RowFacts> = {}): RowFacts => ({ pinned: new Set(), latestAt: new Map(), unread: new Map(), newestUnreadAt: new Map(), ...over });
  const ctx = (over: Partial<GroupContext> = {}): GroupContext => ({ groupBy: "department", departmentOf: new Map(), hasDepartments: true, treeOrder: [], ...over });
  const titles = (rows: AgentRow[], f: RowFacts, c: GroupContext, searching = false) => buildSections(rows, f, c, searching).map((s) => `${s.title}:${s.rows.map((r) => r.alias).join(",")}`);

  it.each([
    ["ab", "ab"],
    ["a-b", "a"],
    ["中文名", "中文"],
    ["", "其他"],
    ["ops/deploy", "ops"],
    ["x·y", "x"],
    ["长", "长"],
  ])("prefix team of %j is %j", (alias, team) => expect(prefixTeam(alias)).toBe(team));

  it("puts 未归属 last, then the tree order, then online first", () => {
    const rows = [row({ alias: "a", status: "offline" }), row({ alias: "b", status: "online" }), row({ alias: "c", status: "online" }), row({ alias: "d", status: "online" })];
    const c = ctx({ departmentOf: new Map([["a", "研发"], ["b", "运营"], ["d", "外部"]]), treeOrder: ["研发", "运营"] });
    expect(titles(rows, facts(), c)).toEqual(["研发:a", "运营:b", "外部:d", "未归属:c"]);
  });

  it("orders status groups by the fixed order and runtime 未上报 last", () => {
    const rows = [row({ alias: "a", status: "offline", runtime: "" }), row({ alias: "b", status: "working", runtime: "zeta" }), row({ alias: "c", status: "weird", runtime: "alpha" }), row({ alias: "d", status: "failed", runtime: "alpha" })];
    expect(titles(rows, facts(), ctx({ groupBy: "status" }))).toEqual(["正在工作:b", "异常:d", "离线:a", "未上报:c"]);
    expect(titles(rows, facts(), ctx({ groupBy: "runtime" }))).toEqual(["alpha:c,d", "zeta:b", "未上报:a"]);
  });

  it("leads with new messages (newest first) and pinned rows, not while searching", () => {
    const rows = [row({ alias: "a" }), row({ alias: "b" }), row({ alias: "c" }), row({ alias: "d" })];
    const f = facts({ pinned: new Set(["c"]), unread: new Map([["a", 1], ["b", 2]]), newestUnreadAt: new Map([["a", 20], ["b", 10]]) });
    const c = ctx({ hasDepartments: false });
    expect(titles(rows, f, c)).toEqual(["新消息:a,b", "置顶:c", "d:d"]);
    expect(titles(rows, f, c, true)).toEqual(["置顶:c", "a:a", "b:b", "d:d"]);
  });

  it("orders rows by latest activity, then online, then alias", () => {
    const rows = [row({ alias: "z", status: "online" }), row({ alias: "y", status: "offline" }), row({ alias: "x", status: "online" }), row({ alias: "w", status: "offline" })];
    const f = facts({ latestAt: new Map([["w", 5]]) });
    expect(titles(rows, f, ctx({ departmentOf: new Map() }))).toEqual(["未归属:w,x,z,y"]);
  });

  it("gives tree depth, prefix and a collapsed ancestor the hidden unread counts", () => {
    const sections = [
      { kind: "group" as const, title: "研发", rows: [], online: 0, unread: 1 },
      { kind: "group" as const, title: "研发 / 后端 / API", rows: [], online: 0, unread: 2 },
      { kind: "group" as const, title: "研发 / 后端 / API / 网关", rows: [], online: 0, unread: 4 },
      { kind: "group" as const, title: "运营", rows: [], online: 0, unread: 0 },
    ];
    const open = treeHeaders(sections, new Set());
    expect(open.map((h) => [h.depth, h.prefix, h.name, h.hidden])).toEqual([
      [0, "", "研发", false],
      [1, "后端", "API", false],
      [2, "", "网关", false],
      [0, "", "运营", false],
    ]);
    const folded = treeHeaders(sections, new Set(["研发"]));
    expect(folded.map((h) => [h.hidden, h.unread])).toEqual([
      [false, 7],
      [true, 2],
      [true, 4],
      [false, 0],
    ]);
  });
});

describe("list rules", () => {
  it.each([
    ["local", true, "local"],
    ["local", false, "all"],
    ["unread", false, "unread"],
    ["bogus", true, "all"],
  ])("stored tab %j with local=%s reads %j", (stored, local, tab) => expect(readTab(stored, local)).toBe(tab));

  it("keeps distinct non-empty collapsed titles", () => {
    expect(readCollapsed('["a","a"," ",3,"b"]')).toEqual(["a", "b"]);
    expect(readCollapsed("{")).toEqual([]);
  });

  it("the unread tab keeps the selected row and hand marks", () => {
    const f = { selected: "s", unread: new Map([["u", 1]]), manualUnread: new Set(["m"]), isLocal: () => false };
    expect(["s", "u", "m", "x"].filter((alias) => inTab(row({ alias }), "unread", f))).toEqual(["s", "u", "m"]);
  });

  it.each([
    ["负责：App 发版\n不做：Hub", "App 发版"],
    ["\n\n  简介:  多个   空格 ", "多个 空格"],
    ["职责：" + "字".repeat(81), "字".repeat(80) + "…"],
    ["负责：\n能干什么：跑测试", "跑测试"],
    [null, ""],
  ])("description summary of %j", (text, summary) => expect(descriptionSummary(text)).toBe(summary));

  it("looks the description up by node id, else the newest node of the alias", () => {
    const nodes = [
      { node_id: "n1", alias: "a", description: "by id" },
      { node_id: "n2", alias: "b", description: "old", updated_at: "2026-01-01" },
      { node_id: "n3", alias: "b", description: "new", updated_at: "2026-02-01" },
    ];
    expect(descriptionFor(row({ alias: "zzz", node_id: "n1" }), nodes)).toBe("by id");
    expect(descriptionFor(row({ alias: "b" }), nodes)).toBe("new");
  });

  it.each([
    ["#ffcc00", FIXED_BADGE_RED],
    ["#1d4ed8", "#1d4ed8"],
    ["not a colour", FIXED_BADGE_RED],
  ])("white on %s uses %s", (colour, used) => expect(unreadBadgeColor(colour)).toBe(used));
});

describe("machine chip", () => {
  it.each([
    ["worker", "Build box", "Build box"],
    ["worker", "\u0007Build\u007f box ", "Build box"],
    ["Build-Box", "build-box", ""],
    ["worker", "  ", ""],
    ["worker", "\u0007", ""],
    ["worker", null, ""],
  ])("row %j with machine alias %j shows %j", (alias, machine, chip) => expect(rowMachineChip(alias, machine)).toBe(chip));
});

describe("press and long press", () => {
  it.each([
    [3, 4, false],
    [6, 8, false],
    [7, 8, true],
  ])("moving by (%i, %i) cancels: %s", (dx, dy, far) => expect(movedTooFar({ x: 100, y: 100, touch: true }, 100 + dx, 100 + dy)).toBe(far));

  it.each([
    [false, false, true, "none"],
    [true, false, true, "menu"],
    [true, false, false, "detail"],
    [true, true, true, "detail"],
  ] as const)("touch=%s compact=%s pin=%s → %s", (touch, compact, pin, act) => expect(longPressAct(touch, compact, pin)).toBe(act));

  it("opens a keyboard menu at the fixed point", () => {
    expect(contextMenuPoint({ clientX: 0, clientY: 0 })).toEqual({ x: 180, y: 180 });
    expect(contextMenuPoint({ clientX: 20, clientY: 30 })).toEqual({ x: 20, y: 30 });
  });
});

describe("per-scope memory", () => {
  it("drops an answer fetched for a scope the list has left", () => {
    const gate = new ScopeGate();
    gate.enter("acct|net-a");
    const ticket = gate.ticket();
    gate.enter("acct|net-b");
    expect(gate.holds(ticket)).toBe(false);
    expect(gate.holds(gate.ticket())).toBe(true);
  });

  it("shows the disk cache only while the scope is empty and never over a poll", () => {
    const m = scopeMemory("s1");
    expect(acceptCachedSessions(m, [{ alias: "a" }])).toBe(true);
    expect(acceptCachedSessions(m, [{ alias: "b" }])).toBe(false);
    const n = scopeMemory("s2");
    n.polled = true;
    expect(acceptCachedSessions(n, [{ alias: "a" }])).toBe(false);
  });

  it("keeps a quota a newer poll leaves out", () => {
    expect(mergeSessions([{ alias: "a", codex_quota: { left: 3 } }], [{ alias: "a", status: "idle" }])).toEqual([{ alias: "a", status: "idle", codex_quota: { left: 3 } }]);
  });
});
