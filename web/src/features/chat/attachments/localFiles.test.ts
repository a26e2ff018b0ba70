import { describe, expect, it } from "vitest";
import { localOutcome, localOutcomeText } from "./localFiles";

describe("local-only file actions", () => {
  it.each([
    ["not this computer's node", { matched: false as const }, "open", { key: "chat.file.localOnlyRemote" }],
    ["opened", { matched: true as const, ok: true as const }, "open", null],
    ["a refused type, whatever the message", { matched: true as const, ok: false as const, exists: true, blockedReason: "executable", message: "x" }, "open", { key: "chat.file.localOpenBlocked" }],
    ["gone from the workspace", { matched: true as const, ok: false as const, exists: false, blockedReason: null, message: "本机文件不存在或已移走" }, "open", { key: "chat.file.localOpenFailed", params: { error: "本机文件不存在或已移走" } }],
    ["an image gone from the workspace", { matched: true as const, ok: false as const, exists: false, message: "本机文件不存在或已移走" }, "image", { key: "chat.file.localImageMissing" }],
    ["the system could not open it", { matched: true as const, ok: false as const, exists: true, blockedReason: null, message: "无法用系统默认应用打开该文件" }, "open", { key: "chat.file.localOpenFailed", params: { error: "无法用系统默认应用打开该文件" } }],
    ["the folder could not be shown", { matched: true as const, ok: false as const, message: "无法在文件夹中显示该文件" }, "reveal", { key: "chat.file.revealFailed", params: { error: "无法在文件夹中显示该文件" } }],
  ] as const)("%s", (_, result, action, text) => {
    expect(localOutcomeText(localOutcome(result), action)).toEqual(text);
  });
});
