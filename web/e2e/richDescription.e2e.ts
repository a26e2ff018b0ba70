// The rich description editor in a real page: its code arrives only when it
// is first shown, a task list keeps its accessible checkboxes, and an edit
// saves Markdown.
import { expect, test } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { haveNativeStack, startCore, type Core } from "./harness/nativeStack";

test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;

test.beforeAll(async () => {
  core = await startCore();
});

test.afterAll(() => core?.stop());

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("the editor's code is fetched on first use; a typed line saves as Markdown", async ({ browser }) => {
  const context = await browser.newContext({ locale: "zh-CN" });
  try {
    const page = await core.openWindow(context, "main");
    const editorChunks = () => page.evaluate(() => performance.getEntriesByType("resource").filter((e) => /rich-editor-[0-9a-f]+\.js$/.test(e.name)).length);
    expect(await editorChunks()).toBe(0);

    await mount(page, "richDescription", { value: "# 计划\n\n- [ ] 写草稿\n  - [x] 列提纲" });
    const editor = page.getByTestId("rich-description");
    await expect(editor).toBeVisible();
    expect(await editorChunks()).toBe(1);
    await expect(editor.getByRole("heading", { name: "计划" })).toBeVisible();
    await expect(editor.getByRole("checkbox", { name: "已完成：列提纲" })).toBeChecked();
    await expect(editor.getByRole("checkbox", { name: "待办：写草稿列提纲" })).not.toBeChecked();

    await editor.getByRole("heading", { name: "计划" }).click();
    await page.keyboard.press("End");
    await page.keyboard.type("书");
    await expect(page.getByTestId("rich-saved")).toHaveText("# 计划书\n\n- [ ] 写草稿\n  - [x] 列提纲");
  } finally {
    await context.close();
  }
});
