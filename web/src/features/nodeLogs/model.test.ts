// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import { parseNodeLogLine, type NodeLogLine } from "#/local/logs";
import {
  conciseText,
  exportFileName,
  followSince,
  linesAsText,
  logsEmptyMessage,
  logsEnqueueError,
  logsQuery,
  logsStatusMessage,
  logsSupport,
  mergeFollow,
  mergeOlder,
  moreLinesCount,
  parseLogsTail,
  shortSavedPath,
  visibleLines,
} from "./model";

beforeEach(() => setLanguagePreference("zh"));

const line = (key: string, level: NodeLogLine["level"] = "info", ts: number | null = null): NodeLogLine => ({ key, level, ts, text: `text ${key}` });
const keys = (lines: readonly NodeLogLine[]) => lines.map((l) => l.key);

describe("shown lines", () => {
  it.each([
    ["[12:03:04] [INFO] [agent] started", "12:03:04 started"],
    ["[1:2:3.456] WARNING disk low", "1:2:3.456 disk low"],
    ["[12:03:04] ERROR", "12:03:04"],
    ["[12:03:04] [some tag that is much longer than forty characters] x", "12:03:04 [some tag that is much longer than forty characters] x"],
    ["plain first\nsecond", "plain first …"],
    ["trailing blank\n  ", "trailing blank"],
    ["x".repeat(201), `${"x".repeat(200)}…`],
  ])("concise %j", (text, shown) => expect(conciseText(text)).toBe(shown));

  it("shows newest first, debug only in detail, and the chip's level only", () => {
    const lines = [line("a", "debug"), line("b", "info"), line("c", "error"), line("d", null)];
    expect(keys(visibleLines(lines, { detail: false, level: "all" }))).toEqual(["d", "c", "b"]);
    expect(keys(visibleLines(lines, { detail: true, level: "all" }))).toEqual(["d", "c", "b", "a"]);
    expect(keys(visibleLines(lines, { detail: true, level: "error" }))).toEqual(["c"]);
  });

  it("copies the texts with a final line break, nothing when empty", () => {
    expect(linesAsText([line("a"), line("b")])).toBe("text a\ntext b\n");
    expect(linesAsText([])).toBe("");
  });
});

describe("joining lines", () => {
  it("a follow pass of known keys adds nothing and keeps the same list", () => {
    const current = [line("a"), line("b")];
    expect(mergeFollow(current, [line("a"), line("b")], 10)).toBe(current);
  });

  it("a follow pass appends new keys once and keeps only the newest", () => {
    expect(keys(mergeFollow([line("a"), line("b")], [line("b"), line("c"), line("c"), line("d")], 3))).toEqual(["b", "c", "d"]);
  });

  it("a larger tail puts its older lines first and keeps the known newest ones", () => {
    // Read a moment later, the larger tail has moved on past "d".
    expect(keys(mergeOlder([line("c"), line("d")], [line("a"), line("b"), line("c"), line("e")]))).toEqual(["a", "b", "c", "d"]);
    expect(keys(mergeOlder([line("c")], [line("a"), line("b")]))).toEqual(["a", "b", "c"]);
  });

  it.each([
    [150, 1000, 450],
    [1900, 5000, 2000],
    [2000, 5000, null],
    [150, 150, null],
  ])("%i shown of %i matched asks for %s", (shown, matched, more) => expect(moreLinesCount(shown, matched)).toBe(more));

  it("follows from the newest line's time, else the node's clock", () => {
    expect(followSince([line("a", "info", 5), line("b", "info", 9), line("c", "info", null)], 1)).toBe(9);
    expect(followSince([line("a", "info", null)], 7)).toBe(7);
  });
});

describe("asking the node", () => {
  it("sends the level unless all, the trimmed search cut to 200 code points, and a positive since", () => {
    expect(logsQuery({ level: "all", search: "  " })).toEqual({ lines: 150 });
    const q = logsQuery({ level: "warn", search: ` ${"日".repeat(250)} `, sinceTs: 12, lines: 450 });
    expect(q).toMatchObject({ lines: 450, level: "warn", since_ts: 12 });
    expect(Array.from(q.grep as string)).toHaveLength(200);
    expect(logsQuery({ level: "all", search: "x", sinceTs: 0 })).toEqual({ lines: 150, grep: "x" });
  });

  it.each([
    ["logs_permission_denied", "只有节点的所有者或网络管理员可以查看运行日志"],
    ["node_token_cannot_read_logs", "请用用户账号登录后查看运行日志"],
    ["logs_target_not_found", "节点版本过旧，升级后可查看日志"],
    ["cross_network_node", "这个节点不属于当前网络"],
    ["node_not_found", "Hub 上找不到这个节点"],
    ["rate_limited", "rate_limited"],
    [undefined, "请求失败"],
  ])("refusal %s", (code, text) => expect(logsEnqueueError(code)).toBe(text));

  it.each([
    [{ ok: true, status: "done" }, null],
    [{ ok: true, status: "failed", error: "EACCES" }, "节点读取日志失败：EACCES"],
    [{ ok: true, status: "failed" }, "节点读取日志失败：未知原因"],
    [{ ok: true, status: "timeout" }, "节点没有响应（可能离线）"],
    [{ ok: true, status: "pending" }, "正在等节点回传日志…"],
    [{ ok: true, status: "lost" }, "Hub 返回了认不出的状态「lost」"],
  ])("status %j", (result, text) => expect(logsStatusMessage(result)).toBe(text));

  it.each([
    [{ logs_capable: true }, null],
    [{}, "Hub 版本过旧，升级后可查看日志"],
    [{ logs_capable: false, agent: "claude-code" }, "Claude Code 会话没有 agent-node 运行日志"],
    [{ logs_capable: false, agent: "agent-node:codex" }, "节点版本过旧，升级后可查看日志"],
  ])("support of %j", (session, message) => {
    const support = logsSupport(session);
    expect(support.ok ? null : support.message).toBe(message);
  });

  it("reads a remote tail's JSON text and refuses what is not one", () => {
    const tail = parseLogsTail(JSON.stringify({ files: ["a.log"], lines: [{ ts: 1, level: "WARN", text: "x\r\n", key: "/x/a.log:1" }], matched: 9, now_ts: 5 }), parseNodeLogLine);
    expect(tail).toEqual({ files: ["a.log"], lines: [{ ts: 1, level: "warn", text: "x", key: "a.log:1" }], truncated: false, matched: 9, now_ts: 5 });
    expect(parseLogsTail("{oops", parseNodeLogLine)).toBeNull();
    expect(parseLogsTail({ lines: "no" }, parseNodeLogLine)).toBeNull();
  });

  it.each([
    [{ files: [] }, "all", "", "节点还没有写运行日志"],
    [{ files: ["a"] }, "error", "", "没有匹配的日志行"],
    [{ files: ["a"] }, "all", "x", "没有匹配的日志行"],
    [{ files: ["a"] }, "all", " ", "日志是空的"],
  ] as const)("empty text of %j %s %j", (tail, level, search, text) => expect(logsEmptyMessage(tail, level, search)).toBe(text));
});

describe("saving", () => {
  // vitest runs in Asia/Shanghai: the name carries the local time.
  const at = new Date(Date.UTC(2027, 0, 1, 16, 4, 5));
  it.each([
    ["my node/2", "my_node_2-20270102-000405.log"],
    ["..a\nb", "a_b-20270102-000405.log"],
    ["", "node-20270102-000405.log"],
    ["a - b\u0007c", "a_b_c-20270102-000405.log"],
    ["...", "node-20270102-000405.log"],
    ["长".repeat(70), `${"长".repeat(60)}-20270102-000405.log`],
  ])("the alias %j is saved as %s", (alias, name) => expect(exportFileName(alias, at)).toBe(name));

  it.each([
    ["/home/u/Downloads/x.log", "…/Downloads/x.log"],
    ["x.log", "x.log"],
  ])("shows %s as %s", (path, shown) => expect(shortSavedPath(path)).toBe(shown));
});
