import { describe, expect, it } from "vitest";
import { callCommand, callDelivery, spokenSummary, voiceConfirmationAllowed } from "./commands";

describe("callCommand", () => {
  it.each([
    ["确认发送。", false, "confirm"],
    ["确认 发送！", false, "confirm"],
    ["Hang up!", false, "hangUp"],
    ["挂断", false, "hangUp"],
    ["先别说了，查完发聊天", false, "quiet"],
    ["停一下", false, "interrupt"],
    ["再说一遍？", false, "replay"],
    ["Any updates?", false, "status"],
    ["取消", false, "cancel"],
    ["Don't send", false, "cancel"],
    ["停止任务", false, "stopTask"],
    ["继续执行", true, "keepGoing"],
    ["继续执行", false, "text"],
    ["请帮我确认发送这个文件", false, "text"],
  ])("%s (stop review %s) -> %s", (text, duringStop, cmd) => {
    expect(callCommand(text, duringStop)).toBe(cmd);
  });
});

describe("voiceConfirmationAllowed", () => {
  it.each([
    ["请帮我看一下日志", true],
    ["查一下昨天的错误", true],
    ["please check the build log", true],
    ["帮我部署到生产", false],
    ["查一下 && rm -rf", false],
    ["查一下付款记录然后支付", false],
    ["看一下数据库密码", false],
    ["check the deploy status", false],
    ["把日志删掉", false],
    ["查" + "一".repeat(240), false],
    ["", false],
  ])("%s -> %s", (text, allowed) => {
    expect(voiceConfirmationAllowed(text)).toBe(allowed);
  });
});

describe("spokenSummary", () => {
  it.each([
    ["a reply that starts with a bracket tag says nothing", "[系统] 任务完成。", ""],
    ["a decimal point does not split", "3.14 是圆周率。它很常用。", "3.14 是圆周率。它很常用。"],
    ["a 17-digit number is skipped", "卡号 12345678901234567 已记录。任务完成。", "任务完成。"],
    ["at most three sentences", "一句。二句。三句。四句。", "一句。二句。三句。"],
    ["code blocks, headings and links go", "# 标题\n```\nrm -rf /\n```\n看 [文档](https://x.example/doc)。", "看 文档。"],
    ["pointer phrases and confirmation prompts are skipped", "详情。请确认发送。已完成修复。", "已完成修复。"],
    ["ASCII words of neighbouring sentences keep a blank", "Done.\nAll tests pass.", "Done. All tests pass."],
    ["paths and options in inline code are removed", "已修改 `/etc/app.conf` 和 `--force` 选项。", "已修改 和 选项。"],
  ])("%s", (_name, text, expected) => {
    expect(spokenSummary(text)).toBe(expected);
  });

  it("cuts a single first sentence over 200 characters to 199 and an ellipsis", () => {
    const out = spokenSummary("好".repeat(250) + "。");
    expect([...out].length).toBe(200);
    expect(out.endsWith("…")).toBe(true);
  });

  it("stops before a sentence that would pass 200 characters", () => {
    expect(spokenSummary("短句。" + "长".repeat(198) + "。")).toBe("短句。");
  });
});

describe("callDelivery", () => {
  it.each([
    [{ status: "queued" }, "queued"],
    [{ status: "pending" }, "submitted"],
    [{ status: "pending", consumed: true }, "working"],
    [{ status: "completed", result: "ok" }, "reply"],
    [{ status: "completed", result: "" }, "ended"],
    [{ status: "failed", result: "why" }, "ended"],
  ])("%j -> %s", (row, delivery) => {
    expect(callDelivery(row)).toBe(delivery);
  });
});
