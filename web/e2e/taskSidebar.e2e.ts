// The task sidebar beside the board in the real shell, over the real core
// and the stand-in Hub: a project and a tag made from the sidebar's
// managers, a task filed under the project from the board, and the board
// filtered by the project and the tag; and the sidebar's baselines.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { mount, reloadWithHooks } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack, type SpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let stack: SpecStack;

test.beforeAll(async ({ browser }) => {
  stack = await startSpecStack(browser);
});

test.afterAll(() => stopSpecStack(stack));

test.afterEach(async () => {
  expect(stack.core.violations).toEqual([]);
});

let accounts = 0;
const account = (prefix: string) => registerAccount(stack.hub, `${prefix}${++accounts}`, "side-password-9");
const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) =>
  hubCall<T>(stack.hub, who.token, method, path, body);
const q = (who: Account) => `?network_id=${encodeURIComponent(who.network)}`;

const cfgOf = (who: Account) => ({ serverUrl: stack.hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });
const openTasks = (page: Page, who: Account) => mount(page, "shell", { cfg: cfgOf(who), screen: { name: "tasks" } });

const side = (page: Page) => page.getByTestId("task-sidebar");
const cards = (page: Page) => page.getByTestId("task-board").getByTestId("task-card");

async function openPage(browser: Browser, scheme: "light" | "dark" = "light"): Promise<Page> {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } });
  await context.addInitScript(
    ([mode]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", "zh");
    },
    [scheme] as const,
  );
  return stack.core.openWindow(context, "main");
}

async function task(who: Account, fields: Record<string, unknown>): Promise<string> {
  const reply = await call<{ requirement: { id: string } }>(who, "POST", `/api/requirements${q(who)}`, { network_id: who.network, ...fields });
  return reply.requirement.id;
}

test("a project and a tag made in the sidebar file a task and filter the board", async ({ browser }) => {
  const ann = await account("side");
  await task(ann, { name: "无关的任务", tags: ["杂项"] });
  const page = await openPage(browser);
  try {
    await openTasks(page, ann);
    await expect(cards(page)).toHaveCount(1);

    await test.step("a project from the project manager", async () => {
      await side(page).getByTestId("task-side-manage-projects").click();
      const manager = page.getByTestId("project-manager");
      await manager.getByTestId("project-new-name").fill("  官网   改版 ");
      await manager.getByTestId("project-create").click();
      await expect(manager.getByRole("textbox", { name: "重命名「官网 改版」" })).toBeVisible();
      // The same name again, blanks aside, is refused before any request.
      await manager.getByTestId("project-new-name").fill("官网 改版");
      await manager.getByTestId("project-create").click();
      await expect(manager.getByTestId("project-manager-error")).toHaveText("已经有同名的项目");
      await manager.getByTestId("project-manager-close").click();
    });
    const { projects } = await call<{ projects: { id: string; name: string }[] }>(ann, "GET", `/api/requirements/projects${q(ann)}`);
    expect(projects.map((p) => p.name)).toEqual(["官网 改版"]);
    const projectId = projects[0].id;

    await test.step("a tag from the tag manager; the board filters by it", async () => {
      await side(page).getByTestId("task-side-tags-head").click();
      await side(page).getByTestId("task-side-manage-tags").click();
      const manager = page.getByTestId("tag-manager");
      await manager.getByTestId("tag-new-name").fill("前端");
      await manager.getByTestId("tag-create").click();
      await expect(manager.getByTestId("tag-row-前端")).toBeVisible();
      await manager.getByTestId("tag-manager-close").click();
      await expect(side(page).getByTestId("task-side-tag-前端")).toHaveAttribute("aria-current", "true");
      await expect(cards(page)).toHaveCount(0);
      await side(page).getByTestId("task-side-tag-all").click();
      await expect(cards(page)).toHaveCount(1);
    });

    await test.step("a task filed on the board while the project is picked carries the project", async () => {
      await side(page).getByTestId("task-side-empty-projects").click();
      await side(page).getByTestId(`task-side-project-${projectId}`).click();
      await expect(cards(page)).toHaveCount(0);
      const pool = page.getByTestId("task-column").first();
      await pool.getByTestId("task-column-add").click();
      await pool.getByTestId("task-column-input").fill("首页改版");
      await pool.getByTestId("task-column-input").press("Enter");
      await expect(cards(page)).toHaveText([/首页改版/]);
      await expect(side(page).getByTestId(`task-side-project-${projectId}`)).toContainText("1");
    });
    const { requirements } = await call<{ requirements: { id: string; name: string; project_id: string | null }[] }>(ann, "GET", `/api/requirements${q(ann)}`);
    const filed = requirements.find((r) => r.name === "首页改版");
    expect(filed?.project_id).toBe(projectId);

    await test.step("tagged on the Hub, the task shows under both filters after a reload", async () => {
      await call(ann, "PATCH", `/api/requirements/${encodeURIComponent(filed!.id)}${q(ann)}`, { tags: ["前端"] });
      await reloadWithHooks(page);
      await openTasks(page, ann);
      await expect(cards(page)).toHaveCount(2);
      await side(page).getByTestId(`task-side-project-${projectId}`).click();
      await expect(cards(page)).toHaveText([/首页改版/]);
      await side(page).getByTestId("task-side-project-all").click();
      await expect(side(page).getByTestId("task-side-tag-前端")).toContainText("1");
      await side(page).getByTestId("task-side-tag-前端").click();
      await expect(cards(page)).toHaveText([/首页改版/]);
      // Pinyin initials find the tag once the reading module has loaded.
      await side(page).getByTestId("task-side-tag-search").fill("qd");
      await expect(side(page).getByTestId("task-side-tag-前端")).toBeVisible();
      await expect(side(page).getByTestId("task-side-tag-杂项")).toHaveCount(0);
    });
  } finally {
    await page.context().close();
  }
});

test("ticked tags in the tag manager merge into the one picked, on the Hub and on every task", async ({ browser }) => {
  const di = await account("merge");
  await task(di, { name: "登录页改版", tags: ["界面"] });
  await task(di, { name: "暗色主题", tags: ["UI", "设计"] });
  const page = await openPage(browser);
  try {
    await openTasks(page, di);
    await expect(cards(page)).toHaveCount(2);
    await side(page).getByTestId("task-side-tags-head").click();
    await side(page).getByTestId("task-side-manage-tags").click();
    const manager = page.getByTestId("tag-manager");
    await manager.getByTestId("tag-select-mode").click();
    await manager.getByTestId("tag-select-UI").check();
    await expect(manager.getByTestId("tag-select-bar")).toContainText("勾选两个以上的标签可以合并成一个。");
    await manager.getByTestId("tag-select-界面").check();
    await manager.getByTestId("tag-merge-target").selectOption("界面");
    await manager.getByTestId("tag-merge").click();
    await expect(manager.getByTestId("tag-merge-confirm")).toContainText("「界面」、「UI」 将合并为一个标签，涉及最多 2 个任务。");
    await manager.getByTestId("tag-merge-go").click();
    await expect(manager.getByTestId("tag-row-UI")).toHaveCount(0);
    await manager.getByTestId("tag-manager-close").click();
    await expect(side(page).getByTestId("task-side-tag-界面")).toContainText("2");
    const hubTags = await call<{ tags: string[] }>(di, "GET", `/api/requirements/tags${q(di)}`);
    expect(hubTags.tags).not.toContain("UI");
    expect(hubTags.tags).toEqual(expect.arrayContaining(["界面", "设计"]));
  } finally {
    await page.context().close();
  }
});

test("the sidebar's row menus change a project's colour on the Hub and open a tag's delete confirmation", async ({ browser }) => {
  const ed = await account("menu");
  const { project } = await call<{ project: { id: string; color: string } }>(ed, "POST", `/api/requirements/projects${q(ed)}`, { name: "官网", color: "#2563eb", network_id: ed.network });
  await task(ed, { name: "首页", project_id: project.id, tags: ["文案"] });
  const page = await openPage(browser);
  try {
    await openTasks(page, ed);
    await side(page).getByTestId(`task-side-project-${project.id}`).click({ button: "right" });
    const menu = page.getByTestId("task-side-menu");
    await expect(menu.locator("[data-item]")).toHaveText(["新建项目", "复制名称", "重命名", "换颜色", "归档"]);
    await menu.locator('[data-item="color"]').click();
    await expect(menu).toHaveCount(0);
    await expect
      .poll(async () => (await call<{ projects: Array<{ id: string; color: string }> }>(ed, "GET", `/api/requirements/projects${q(ed)}`)).projects.find((p) => p.id === project.id)?.color)
      .toBe("#16a34a");

    await side(page).getByTestId("task-side-tags-head").click();
    await side(page).getByTestId("task-side-tag-文案").click({ button: "right" });
    await menu.locator('[data-item="delete"]').click();
    const confirm = page.getByTestId("tag-manager").getByTestId("tag-delete-confirm-文案");
    await expect(confirm).toContainText("将从 1 个任务上移除这个标签");
  } finally {
    await page.context().close();
  }
});

test("the project document syncs its goal to each participating node once", async ({ browser }) => {
  const cy = await account("doc");
  const { project } = await call<{ project: { id: string } }>(cy, "POST", `/api/requirements/projects${q(cy)}`, { name: "发布流程", network_id: cy.network });
  for (const alias of ["builder", "tester"]) {
    const node = await call<{ node_id: string }>(cy, "POST", "/api/auth/node-token", { network_id: cy.network, node_name: alias });
    await task(cy, { name: `${alias} 的活`, project_id: project.id, agent_owner: { kind: "node", id: node.node_id } });
  }
  const page = await openPage(browser);
  try {
    await openTasks(page, cy);
    await side(page).getByTestId(`task-side-project-${project.id}`).click();
    // Nothing written yet: the banner above the board invites it.
    await expect(page.getByTestId("task-project-banner")).toHaveAttribute("data-kind", "empty");
    await expect(page.getByTestId("task-project-banner")).toContainText("还没有项目大目标和方向文档");
    await side(page).getByTestId("task-side-project-doc").click();
    const doc = page.getByTestId("project-doc-page");
    await expect(doc.getByTestId("project-doc-nodes")).toContainText("参与此项目的节点（2）");
    await doc.getByTestId("project-doc-write").click();
    await doc.getByTestId("project-doc-goal").fill("每周五可发布");
    await doc.getByTestId("project-doc-text").fill("## 主线\n- 自动化回归");
    await doc.getByTestId("project-doc-save").click();
    await expect(doc).toContainText("已保存项目文档");
    await call(cy, "DELETE", "/api/standin/requests");
    await doc.getByTestId("project-doc-sync").click();
    await doc.getByTestId("project-doc-sync-go").click();
    await expect(doc.getByTestId("project-doc-sync-result")).toHaveText("已同步给 2 个节点");
    const { requests } = await call<{ requests: { method: string; path: string }[] }>(cy, "GET", "/api/standin/requests?path=/api/task");
    expect(requests.filter((r) => r.method === "POST")).toHaveLength(2);
  } finally {
    await page.context().close();
  }
});

for (const scheme of ["light", "dark"] as const) {
  test(`baseline, ${scheme}: the task sidebar with project and tag trees`, async ({ browser }) => {
    const bo = await account("tree");
    const root = await call<{ project: { id: string } }>(bo, "POST", `/api/requirements/projects${q(bo)}`, { name: "客户端", color: "#2563eb", network_id: bo.network });
    const kid = await call<{ project: { id: string } }>(bo, "POST", `/api/requirements/projects${q(bo)}`, { name: "设置页", color: "#16a34a", parent_id: root.project.id, network_id: bo.network });
    const web = await call<{ project: { id: string } }>(bo, "POST", `/api/requirements/projects${q(bo)}`, { name: "官网", color: "#d97706", network_id: bo.network });
    await call(bo, "POST", `/api/requirements/projects${q(bo)}`, { name: "年度复盘", color: "#7c3aed", network_id: bo.network });
    await call(bo, "POST", `/api/requirements/tags/create${q(bo)}`, { name: "缺陷", parent_id: null });
    await call(bo, "POST", `/api/requirements/tags/create${q(bo)}`, { name: "界面", parent_id: "缺陷" });
    await call(bo, "POST", `/api/requirements/tags/ops${q(bo)}`, { op: "color", tag: "缺陷", color: "#dc2626" });
    await task(bo, { name: "设置页改版", project_id: kid.project.id, tags: ["界面"] });
    await task(bo, { name: "崩溃修复", project_id: root.project.id, tags: ["缺陷"] });
    await task(bo, { name: "首页文案", project_id: web.project.id, tags: ["文案"] });
    await task(bo, { name: "整理会议纪要" });
    const page = await openPage(browser, scheme);
    try {
      await openTasks(page, bo);
      await expect(cards(page)).toHaveCount(4);
      await side(page).getByTestId("task-side-tags-head").click();
      await side(page).getByTestId(`task-side-project-${root.project.id}`).click();
      await expect(side(page).getByTestId("task-side-tag-界面")).toBeVisible();
      await expect(page.getByTestId("workspace-sidebar")).toHaveScreenshot(`task-sidebar-${scheme}.png`);
    } finally {
      await page.context().close();
    }
  });
}
