// @vitest-environment node
import { beforeEach, describe, expect, it } from "vitest";
import { setLanguagePreference } from "#/i18n/translate";
import {
  entryAction,
  filesSupport,
  fileNotice,
  formatSize,
  friendlyNodeError,
  lineNumberGutter,
  noDescendReasonFor,
  parentPath,
  parseListing,
  pathCrumbs,
  refreshOrder,
  relativeTime,
  secretReasonFor,
  viewerModeFor,
  type FileEntry,
} from "./rules";

beforeEach(() => setLanguagePreference("zh"));

describe("credential and dependency names", () => {
  it.each([
    [".env.example", null],
    [".env.local", "secret"],
    ["prod.env", "secret"],
    ["api_key.txt", "secret"],
    ["my-private-key.json", "secret"],
    ["#.env#", "secret"],
    ["keys.md", null],
    ["id_rsa", "secret"],
    ["src/id_ed25519.pub", "secret"],
    [".ravo/config.json", "secret"],
    ["config.json", null],
    ["a/.git/HEAD", "secret"],
    ["A\\.SSH\\known_hosts", "secret"],
    ["server.pem", "secret"],
    ["tokens.txt", "secret"],
    ["tokenizer.py", null],
    ["credentials.json.bak", "secret"],
    [".secrets.swp", "secret"],
    ["notes.txt~", null],
    [".ravo/local-attachments/0123456789abcdef0123456789abcdef_passwords.csv", "secret"],
    [".ravo/local-attachments/3f2a1b4c-1111-2222-3333-444455556666_photo.png", null],
    ["README.md", null],
  ])("%s is %s", (path, reason) => expect(secretReasonFor(path)).toBe(reason));

  it("a secret working directory makes everything in it secret; node_modules is skipped", () => {
    expect(secretReasonFor("README.md", "/home/u/.codex/work")).toBe("secret");
    expect(noDescendReasonFor("web/node_modules")).toBe("skipped");
    expect(noDescendReasonFor("web/src")).toBeNull();
  });
});

describe("rows", () => {
  const entry = (over: Partial<FileEntry>): FileEntry => ({ name: "x", type: "file", ...over });
  it.each([
    [entry({ name: "../x" }), "none:名字不合法"],
    [entry({ name: ".git", type: "dir", hidden_reason: "secret" }), "none:凭据目录，不展开"],
    [entry({ name: ".env.local", hidden_reason: "secret" }), "secret"],
    [entry({ name: "node_modules", type: "dir", hidden_reason: "skipped", no_descend: true }), "none:依赖目录，不展开"],
    [entry({ name: "src", type: "dir" }), "descend"],
    [entry({ name: "lib", type: "symlink", link_type: "dir" }), "descend"],
    [entry({ name: "out", type: "symlink", link_type: null }), "none:链接指向工作目录之外或已失效"],
    [entry({ name: "fifo", type: "other" }), "none:不是普通文件"],
    [entry({ name: "a.ts" }), "open"],
  ])("%j", (e, action) => {
    const a = entryAction(e);
    expect(a.kind === "none" ? `none:${a.reason}` : a.kind).toBe(action);
  });

  it("a listing drops sizes of hidden entries and counts at least what it holds", () => {
    const listing = parseListing({ path: "", entries: [{ name: ".env", type: "file", size: 9, hidden_reason: "secret" }, { name: "a", type: "weird" }, { nope: 1 }], total: 1 });
    expect(listing).toEqual({ path: "", entries: [{ name: ".env", type: "file", hidden_reason: "secret", no_descend: true }, { name: "a", type: "other" }], truncated: false, total: 2 });
    expect(parseListing("not json")).toBeNull();
  });
});

describe("viewing", () => {
  it.each([
    ["README.md", "markdown"],
    ["a.svg", "code"],
    ["index.HTML", "code"],
    ["Dockerfile", "code"],
    [".gitignore", "code"],
    ["notes.txt", "plain"],
    ["LICENSE", "plain"],
  ])("%s opens as %s", (name, mode) => expect(viewerModeFor(name)).toBe(mode));

  it.each([
    ["", 0],
    ["a", 1],
    ["a\n", 1],
    ["a\nb", 2],
    ["a\n\n", 2],
  ])("%j has %i numbered lines", (content, n) => expect(lineNumberGutter(content)).toBe(n));

  it.each([
    [1023, "1023 B"],
    [1536, "1.5 KB"],
    [10240, "10 KB"],
    [1024, "1 KB"],
    [5 * 1024 * 1024, "5 MB"],
    [300 * 1024 * 1024 * 1024, "300 GB"],
  ])("%i bytes read %s", (bytes, text) => expect(formatSize(bytes)).toBe(text));

  const now = Date.UTC(2027, 0, 31, 4, 0, 0);
  it.each([
    [now - 30_000, "刚刚"],
    [now - 5 * 60_000, "5 分钟前"],
    [(now - 3 * 3600_000) / 1000, "3 小时前"],
    [now - 29 * 86400_000, "29 天前"],
    [now - 30 * 86400_000, "2027-01-01"],
  ])("modified at %d reads %s", (mtime, text) => expect(relativeTime(mtime, now)).toBe(text));

  it.each([
    [{ path: "a", name: "a", kind: "secret" }, "凭据文件，不显示内容"],
    [{ path: "a", name: "a", kind: "too_large", size: 300 * 1024 }, "文件太大（300 KB），超过 256 KB，不在这里显示"],
    [{ path: "a", name: "a", kind: "binary", size: 12 }, "二进制文件（12 B），不显示内容"],
    [{ path: "a", name: "a", kind: "text", content: "" }, "空文件"],
    [{ path: "a", name: "a", kind: "text", content: "x" }, null],
  ] as const)("notice of %j", (file, text) => expect(fileNotice(file)).toBe(text));

  it.each([
    ["path is outside the work dir", "这个路径指向工作目录之外，已拒绝"],
    ["not browsable (secret)", "凭据目录，不展开"],
    ["not browsable", "依赖目录，不展开"],
    ["not found: a/b", "文件或目录不存在（可能刚被删掉）"],
    ["", "未说明原因"],
    ["disk on fire", "disk on fire"],
  ])("node error %j", (error, text) => expect(friendlyNodeError(error)).toBe(text));
});

describe("support", () => {
  it.each([
    [{ files_capable: true }, null],
    [{ agent: "agent-node:codex" }, "Hub 版本还不支持查看项目文件夹，升级到 tessiva-server 0.9.0-preview.59 或更新后可用"],
    [{ files_capable: false, agent: "agent-node:codex", version: "2.5.0-preview.87" }, "这个节点的 agent-node 版本（v2.5.0-preview.87）还不支持查看项目文件夹，升级到 2.5.0-preview.88 或更新后可用"],
    [{ files_capable: false, agent: "agent-node:codex", version: "2.5.0" }, "这个节点（v2.5.0）还没有上报项目文件夹能力，重启节点后可用"],
    [{ files_capable: false, agent: "claude-code", version: "2.3.0" }, "这个 Claude Code 会话的 ravo 版本（v2.3.0）还不支持查看项目文件夹，升级到 ravo 2.3.0-preview.115 或更新并重启会话后可用"],
    [{ files_capable: false }, "这个节点还不支持查看项目文件夹（agent-node 需要 2.5.0-preview.88 或更新，Claude Code 会话需要 ravo 2.3.0-preview.115 或更新）"],
  ])("%j", (session, message) => {
    const s = filesSupport(session);
    expect(s.ok ? null : s.message).toBe(message);
  });
});

describe("paths", () => {
  it("crumbs start at the project root", () => {
    expect(pathCrumbs("src/a")).toEqual([
      { label: "项目", path: "" },
      { label: "src", path: "src" },
      { label: "a", path: "src/a" },
    ]);
    expect(parentPath("src/a/b.ts")).toBe("src/a");
    expect(parentPath("b.ts")).toBe("");
  });

  it("a refresh walks the root, then expanded folders whose ancestors are expanded, shallowest first", () => {
    expect(refreshOrder(new Set(["src/lib/deep", "src", "docs/x", "src/lib", "web"]))).toEqual(["", "src", "web", "src/lib", "src/lib/deep"]);
  });
});
