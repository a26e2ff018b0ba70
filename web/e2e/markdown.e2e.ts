// A Markdown reply in a real page on the real core: a web link opens through
// the system opener and never navigates the window, a script address is
// text, and the baselines of a reply with headings, a long numbered list, a
// quote, a folded code block and a table that scrolls sideways.
import { expect, test, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { haveNativeStack, startCore, type Core, type NativeCall } from "./harness/nativeStack";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;

test.beforeAll(async () => {
  core = await startCore();
});

test.afterAll(() => core?.stop());

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

const CODE = Array.from({ length: 41 }, (_, i) => (i === 0 ? "export const steps = [" : i === 40 ? "];" : `  { id: ${i}, name: "step-${i}", retries: ${i % 3} },`)).join("\n");

const REPLY = [
  "## 发布计划",
  "",
  "下面是 **0.3 版本** 的安排，详细说明见 [发布指南](https://docs.example.com/release)，进度看板在 https://board.example.com/r/42 。",
  "",
  "1. 冻结功能分支",
  "2. 跑完整回归测试",
  "3. 更新 `CHANGELOG.md`",
  "4. 准备发布说明",
  "5. 构建安装包",
  "6. 签名并校验",
  "7. 上传到发布源",
  "8. 灰度 10% 用户",
  "9. 观察崩溃率",
  "10. 全量发布",
  "11. 通知团队",
  "12. 归档 *本次* 记录",
  "",
  "> 注意：灰度期间不要合并新的功能分支。",
  "",
  "### 配置",
  "",
  "```ts",
  CODE,
  "```",
  "",
  "| 模块 | 负责人 | 状态 | 用时 | 开始 | 结束 | 风险说明 | 处理方案 | 备注 |",
  "|---|---|---|---:|---|---|---|---|---|",
  "| 安装包 | 王敏 | 进行中 | 12 | 3月2日 | 3月9日 | 签名证书下周到期，需要提前续期 | 周一前提交续期申请 | 与运维确认证书托管方式 |",
  "| 文档 | Li Lei | 已完成 | 3 | 3月1日 | 3月3日 | 无 | 无需处理 | 已同步到官网和帮助中心 |",
  "| 回归测试 | 陈晨 | 待开始 | 20 | 3月4日 | 3月8日 | 测试环境容量不足，可能排队 | 申请两台临时机器 | 结果发到发布群 |",
  "",
  "不安全的地址只显示为文字：[点我](javascript:alert(1))。",
].join("\n");

const mountReply = (page: Page) => mount(page, "markdownReply", { alias: "release-bot", question: "帮我列一下这次发布的步骤", reply: REPLY });

test("a web link goes to the system opener and the window stays; a script address is only text", async ({ browser }) => {
  const context = await browser.newContext({ locale: "zh-CN" });
  try {
    const page = await core.openWindow(context, "main");
    await mountReply(page);
    const reply = page.getByTestId("markdown-reply");
    const before = (await core.test<NativeCall[]>("GET", "/__test/calls")).length;
    const url = page.url();

    await reply.getByRole("link", { name: "发布指南" }).click();
    await expect
      .poll(async () => (await core.test<NativeCall[]>("GET", "/__test/calls")).slice(before).filter((c) => c.name === "plugin:opener|open_url"))
      .toEqual([expect.objectContaining({ name: "plugin:opener|open_url", args: { url: "https://docs.example.com/release" } })]);
    const opener = await core.test<{ urls: string[] }>("GET", "/__test/opener");
    expect(opener.urls.at(-1)).toBe("https://docs.example.com/release");
    expect(page.url()).toBe(url);

    // The bare address is a link without its sentence's punctuation.
    await expect(reply.getByRole("link", { name: "https://board.example.com/r/42" })).toHaveAttribute("href", "https://board.example.com/r/42");
    await expect(reply.getByText("点我")).toBeVisible();
    await expect(reply.getByRole("link", { name: "点我" })).toHaveCount(0);
    await expect(reply.locator('a[href^="javascript"]')).toHaveCount(0);
  } finally {
    await context.close();
  }
});

test("the folded code block opens and closes in place", async ({ browser }) => {
  const context = await browser.newContext({ locale: "zh-CN" });
  try {
    const page = await core.openWindow(context, "main");
    await mountReply(page);
    const code = page.getByTestId("markdown-code");
    await expect(code.locator("pre")).not.toContainText("];");
    await code.getByRole("button", { name: "展开还有 1 行" }).click();
    await expect(code.locator("pre")).toContainText("];");
    await code.getByRole("button", { name: "收起(共 41 行)" }).click();
    await expect(code.getByRole("button", { name: "展开还有 1 行" })).toBeVisible();
  } finally {
    await context.close();
  }
});

const variants = [
  { language: "zh", scheme: "light" },
  { language: "zh", scheme: "dark" },
  { language: "en", scheme: "light" },
] as const;

for (const { language, scheme } of variants) {
  test(`baselines in ${language}, ${scheme}: a Markdown reply, its top and its end`, async ({ browser }) => {
    const context = await browser.newContext({ locale: language === "zh" ? "zh-CN" : "en-US", colorScheme: scheme });
    await context.addInitScript(
      ([mode, lang]) => {
        localStorage.setItem("theme_mode_v1", mode);
        localStorage.setItem("ravo.language.v1", lang);
      },
      [scheme, language] as const,
    );
    try {
      const page = await core.openWindow(context, "main");
      await mountReply(page);
      const table = page.getByTestId("markdown-table");
      await expect(table).toHaveAttribute("data-scroll", "true");
      await expect(table.locator('[data-fade="right"]')).toHaveCount(1);
      await expect(page).toHaveScreenshot(`markdown-reply-top-${language}-${scheme}.png`);
      await page.getByTestId("markdown-conversation").evaluate((el) => (el.scrollTop = el.scrollHeight));
      await expect(page).toHaveScreenshot(`markdown-reply-end-${language}-${scheme}.png`);
    } finally {
      await context.close();
    }
  });
}
