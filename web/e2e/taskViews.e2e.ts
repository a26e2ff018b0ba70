// The task views in a real page over the real core and the stand-in Hub:
// the same seeded tasks in the list, the Gantt chart, the calendar and the
// dashboard; a Gantt bar dragged two days keeps its time of day on the Hub;
// and the baselines of the four views.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { BOARD_NOW, BOARD_PROJECTS, BOARD_ROWS } from "../src/features/tasks/fixtures/board";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let owner: Account;
// Fixture id → Hub id.
const ids = new Map<string, string>();

const call = <T = Record<string, unknown>>(who: Account, method: string, path: string, body?: unknown) => hubCall<T>(hub, who.token, method, path, body);
const q = (who: Account) => `?network_id=${who.network}`;

test.beforeAll(async () => {
  // The Hub counts its statistics up to the page's clock.
  ({ core, hub } = await startCoreAndHub({ TESSIVA_STANDIN_STATS_NOW: BOARD_NOW }));
  owner = await registerAccount(hub, "views1", "views-password-9");
  const projects = new Map<string, string>();
  for (const p of BOARD_PROJECTS) {
    const { project } = await call<{ project: { id: string } }>(owner, "POST", `/api/requirements/projects${q(owner)}`, { name: p.name, color: p.color, network_id: owner.network });
    projects.set(p.id, project.id);
  }
  for (const row of BOARD_ROWS) {
    const { requirement } = await call<{ requirement: { id: string } }>(owner, "POST", "/api/requirements", {
      network_id: owner.network,
      name: row.name,
      priority: row.priority,
      column: row.column,
      due: row.due,
      start: row.start,
      tags: row.tags,
      project_id: row.project_id ? projects.get(row.project_id) : null,
    });
    ids.set(row.id, requirement.id);
    // The seeded times, as if the tasks had lived through March.
    await call(owner, "POST", `/api/standin/requirements/${requirement.id}${q(owner)}`, {
      createdAt: row.createdAt,
      updatedAt: row.updatedAt,
      ...(row.completedAt !== undefined ? { completedAt: row.completedAt } : {}),
    });
  }
});

test.afterAll(() => stopSpecStack({ core, hub }));

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

async function openViews(browser: Browser, scheme: "light" | "dark" = "light", viewport = { width: 1200, height: 800 }): Promise<Page> {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport });
  await context.addInitScript(
    ([mode]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", "zh");
    },
    [scheme] as const,
  );
  // A running clock from Wednesday morning (a paused one would hold the lazy screen's reveal).
  await context.clock.install({ time: new Date(BOARD_NOW) });
  const page = await core.openWindow(context, "main");
  await mount(page, "shell", { cfg: { serverUrl: hub.origin, token: owner.token, networkId: owner.network, username: owner.username, profileId: `p-${owner.username}` }, screen: { name: "tasks" } });
  await expect(page.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready");
  return page;
}

// What the board shows by default: every task but the abandoned one.
const shown = BOARD_ROWS.filter((r) => r.column !== "abandoned");
const dated = shown.filter((r) => r.due);
const sorted = (names: string[]) => [...names].sort();

test("each view shows the same stand-in tasks", async ({ browser }) => {
  const page = await openViews(browser);
  try {
    await expect(page.getByTestId("task-card")).toHaveCount(shown.length);

    await page.getByTestId("task-view-list").click();
    const rows = page.getByTestId("task-list-row");
    await expect(rows).toHaveCount(shown.length);
    expect(sorted(await rows.locator('[data-field="title"]').allTextContents())).toEqual(sorted(shown.map((r) => r.name)));
    await expect(page.getByTestId("task-list-pager")).toContainText(`第 1–${shown.length} 条 / 共 ${shown.length} 条 · 1/1 页`);
    await page.getByTestId("task-list-fields").click();
    await page.getByTestId("task-list-field-tags").check();
    await expect(page).toHaveScreenshot("views-list-light.png");
    await page.keyboard.press("Escape");

    await page.getByTestId("task-view-gantt").click();
    await expect(page.getByTestId("task-gantt-bar")).toHaveCount(dated.length);
    expect(sorted(await page.getByTestId("task-gantt-label").allTextContents())).toEqual(sorted(dated.map((r) => r.name)));
    await expect(page.getByTestId("task-gantt-undated-count")).toHaveText(`· 未设期限 ${shown.length - dated.length}`);
    await expect(page.getByTestId("task-gantt-undated")).toContainText("调研竞品");
    await expect(page.locator(`[data-testid="task-gantt-bar"][data-task="${ids.get("t02")}"]`)).toHaveAttribute("data-overdue", "true");
    await expect(page).toHaveScreenshot("views-gantt-light.png");

    await page.getByTestId("task-view-calendar").click();
    await expect(page.getByTestId("task-calendar-title")).toHaveText("2026年3月");
    const counts = await page.getByTestId("task-calendar-day").evaluateAll((cells) => cells.reduce((n, c) => n + Number((c as HTMLElement).dataset.count), 0));
    expect(counts).toBe(dated.length);
    const busy = page.getByTestId("task-calendar-day").filter({ has: page.getByTestId("task-calendar-more") });
    await expect(busy).toHaveAttribute("data-count", "5");
    await expect(page.getByTestId("task-calendar-undated")).toHaveText(`未设期限 ${shown.length - dated.length}`);
    await expect(page).toHaveScreenshot("views-calendar-light.png");

    await page.getByTestId("task-view-dashboard").click();
    // Done this week: Monday 16, Tuesday 17 and this morning.
    await expect(page.getByTestId("task-dash-headline-value")).toHaveText("3");
    await expect(page.getByTestId("task-dash-doing-value")).toHaveText(String(BOARD_ROWS.filter((r) => r.column === "doing").length));
    await expect(page.getByTestId("task-dash-tag-row").first()).toContainText("无标签（未设置）");
    await expect(page).toHaveScreenshot("views-dashboard-light.png");
  } finally {
    await page.context().close();
  }
});

test("dashboard in dark keeps its heat colours visible", async ({ browser }) => {
  const page = await openViews(browser, "dark");
  try {
    await page.getByTestId("task-view-dashboard").click();
    await expect(page.getByTestId("task-dash-headline-value")).toHaveText("3");
    await expect(page).toHaveScreenshot("views-dashboard-dark.png");
  } finally {
    await page.context().close();
  }
});

test("the dashboard reads the Hub's statistics, counts the tasks itself when the reply is not statistics, and says when it waits", async ({ browser }) => {
  const doing = String(BOARD_ROWS.filter((r) => r.column === "doing").length);
  const figures = async (page: Page) => {
    await page.getByTestId("task-view-dashboard").click();
    await expect(page.getByTestId("task-dash-headline-value")).toHaveText("3");
    await expect(page.getByTestId("task-dash-doing-value")).toHaveText(doing);
    return page.getByTestId("task-dash-tag-row").allTextContents();
  };
  type Logged = { requests: Array<{ method: string; query: string }> };
  const logged = async (path: string) => (await call<Logged>(owner, "GET", `/api/standin/requests?path=${encodeURIComponent(path)}`)).requests.filter((r) => r.method === "GET");
  const fault = (rule: Record<string, unknown>) => call(owner, "POST", "/api/standin/faults", { method: "GET", path: "/api/requirements/stats", ...rule });

  await call(owner, "DELETE", "/api/standin/requests");
  let page = await openViews(browser);
  let fromHub: string[];
  try {
    fromHub = await figures(page);
    const reads = await logged("/api/requirements/stats");
    expect(reads.length).toBeGreaterThan(0);
    // This week from Monday 16 March, local midnight.
    for (const part of ["tz=Asia/Shanghai", "days=371", "recent=20", "from=2026-03-15T16:00:00.000Z"]) expect(reads[0].query).toContain(part);
    expect((await logged("/api/requirements")).some((r) => r.query.includes("limit=1000"))).toBe(false);
  } finally {
    await page.context().close();
  }

  // Without totals the reply is not statistics: the same figures from every task.
  await fault({ rename_keys: { totals: "totals_old" }, times: 1000 });
  await call(owner, "DELETE", "/api/standin/requests");
  page = await openViews(browser);
  try {
    expect(await figures(page)).toEqual(fromHub);
    const pages = (await logged("/api/requirements")).filter((r) => r.query.includes("limit=1000"));
    expect(pages.map((r) => r.query.includes("archived=true"))).toEqual([false, true]);
  } finally {
    await page.context().close();
    await call(owner, "DELETE", "/api/standin/faults");
  }

  // A read past 2.5 s says so (the delay leaves the note up long enough to see), then shows the figures.
  const stats = await call(owner, "GET", `/api/requirements/stats${q(owner)}&tz=Asia/Shanghai&days=371&recent=20&from=2026-03-15T16:00:00.000Z`);
  await fault({ status: 200, body_text: JSON.stringify(stats), delay_ms: 4500, times: 1 });
  page = await openViews(browser);
  try {
    await page.getByTestId("task-view-dashboard").click();
    await expect(page.getByTestId("task-dash-waiting")).toHaveText("还在等待统计数据，可以先切换到其他视图。");
    expect(await figures(page)).toEqual(fromHub);
  } finally {
    await page.context().close();
    await call(owner, "DELETE", "/api/standin/faults");
  }
});

test("on a phone the Gantt view lists the weeks, the other views fit the width, and a task opens as a page", async ({ browser }) => {
  const page = await openViews(browser, "light", { width: 390, height: 760 });
  try {
    await page.getByTestId("task-view-gantt").click();
    const weeks = page.getByTestId("task-gantt-week");
    await expect(page.getByTestId("task-gantt-week-task")).toHaveCount(dated.length);
    const current = page.locator('[data-testid="task-gantt-week"][data-current="true"]');
    await expect(current.locator("h3")).toContainText("本周");
    // The list opens at the first week not over yet.
    await expect(current).toBeInViewport();
    await expect(weeks.filter({ hasText: "上周" })).toHaveCount(1);
    await expect(page.locator(`[data-testid="task-gantt-week-task"][data-task="${ids.get("t02")}"]`)).toHaveAttribute("data-overdue", "true");
    await expect(page).toHaveScreenshot("views-gantt-weeks-phone-light.png");

    await page.getByTestId("task-view-calendar").click();
    await expect(page.getByTestId("task-calendar-title")).toHaveText("2026年3月");
    // Under the grid, the focused day's list (today).
    await expect(page.getByTestId("task-calendar-day-list")).toContainText("3月18日");
    await expect(page).toHaveScreenshot("views-calendar-phone-light.png");

    await page.getByTestId("task-view-list").click();
    await expect(page.getByTestId("task-list-row")).toHaveCount(shown.length);
    await expect(page).toHaveScreenshot("views-list-phone-light.png");

    await page.getByTestId("task-view-dashboard").click();
    await expect(page.getByTestId("task-dashboard-view")).toHaveAttribute("data-columns", "1");
    await expect(page.getByTestId("task-dash-headline-value")).toHaveText("3");
    await expect(page).toHaveScreenshot("views-dashboard-phone-light.png");

    // A task opens over the board as a page and closes back to it.
    await page.getByTestId("task-dash-recent").getByRole("button").first().click();
    await expect(page.getByTestId("task-detail-page")).toBeVisible();
    await expect(page.getByTestId("task-drawer")).toHaveCount(0);
    await expect(page.getByTestId("task-dashboard-view")).toBeHidden();
    await expect(page).toHaveScreenshot("detail-page-phone-light.png");
    await page.getByTestId("task-detail-close").click();
    await expect(page.getByTestId("task-detail-page")).toHaveCount(0);
    await expect(page.getByTestId("task-dash-headline-value")).toHaveText("3");
  } finally {
    await page.context().close();
  }
});

test("on a phone in dark: the Gantt weeks, the calendar and a task's page", async ({ browser }) => {
  const page = await openViews(browser, "dark", { width: 390, height: 760 });
  try {
    await page.getByTestId("task-view-gantt").click();
    await expect(page.getByTestId("task-gantt-week-task")).toHaveCount(dated.length);
    await expect(page).toHaveScreenshot("views-gantt-weeks-phone-dark.png");
    await page.getByTestId("task-view-calendar").click();
    await expect(page.getByTestId("task-calendar-day-list")).toContainText("3月18日");
    await expect(page).toHaveScreenshot("views-calendar-phone-dark.png");
    await page.getByTestId("task-calendar-day").filter({ has: page.locator("[data-dot]") }).first().click();
    await page.getByTestId("task-calendar-day-list").getByRole("button").first().click();
    await expect(page.getByTestId("task-detail-page")).toBeVisible();
    await expect(page).toHaveScreenshot("detail-page-phone-dark.png");
  } finally {
    await page.context().close();
  }
});

test("a list cell edited in place, a Gantt bar dragged two days (keeping 18:00) and a calendar drop reach the Hub", async ({ browser }) => {
  const page = await openViews(browser);
  try {
    await page.getByTestId("task-view-list").click();
    const row = page.locator(`[data-testid="task-list-row"][data-task="${ids.get("t08")}"]`);
    const title = row.locator('[data-field="title"]');
    await title.click();
    await expect(title).toHaveAttribute("aria-selected", "true");
    await page.keyboard.press("F2");
    await page.getByTestId("task-list-editor").fill("调研竞品（第二轮）");
    await page.keyboard.press("Tab");
    // Saved, and the cursor moved right to the next field.
    await expect(row.locator('[data-field="owner"]')).toHaveAttribute("aria-selected", "true");
    await expect
      .poll(async () => (await call<{ requirement: { name: string } }>(owner, "GET", `/api/requirements/${ids.get("t08")}${q(owner)}`)).requirement.name)
      .toBe("调研竞品（第二轮）");
    // Tab stops at the last field.
    for (let i = 0; i < 12; i++) await page.keyboard.press("Tab");
    await expect(row.locator('[data-field="updated"]')).toHaveAttribute("aria-selected", "true");


    await page.getByTestId("task-view-gantt").click();
    const id = ids.get("t03")!;
    const bar = page.locator(`[data-testid="task-gantt-bar"][data-task="${id}"] rect`);
    const box = (await bar.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width / 2 + 30, box.y + box.height / 2, { steps: 3 });
    await page.mouse.move(box.x + box.width / 2 + 66, box.y + box.height / 2, { steps: 3 });
    await expect(page.getByTestId("task-gantt-drag-target")).toHaveText("→ 2026-03-29");
    await page.mouse.up();
    await expect
      .poll(async () => (await call<{ requirement: { due: string } }>(owner, "GET", `/api/requirements/${id}${q(owner)}`)).requirement.due)
      .toBe("2026-03-29T10:00:00Z");

    // A calendar entry dropped four days later; Page Down from the focused day keeps the day in a shorter month.
    await page.getByTestId("task-view-calendar").click();
    const entry = page.locator(`[data-testid="task-calendar-entry"][data-task="${ids.get("t14")}"]`);
    const target = page.getByTestId("task-calendar-day").nth(29);
    await expect(target).toHaveAttribute("aria-label", /3月24日/);
    const from = (await entry.boundingBox())!;
    const to = (await target.boundingBox())!;
    await page.mouse.move(from.x + 10, from.y + 8);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, from.y + 10, { steps: 2 });
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 5 });
    await page.mouse.up();
    await expect
      .poll(async () => (await call<{ requirement: { due: string } }>(owner, "GET", `/api/requirements/${ids.get("t14")}${q(owner)}`)).requirement.due)
      .toBe("2026-03-24");
    await page.getByTestId("task-calendar-grid").focus();
    for (const key of ["ArrowRight", "ArrowDown", "PageDown"]) await page.keyboard.press(key);
    // 18 March → 19 → 26 → 26 April.
    await expect(page.getByTestId("task-calendar-title")).toHaveText("2026年4月");
    await expect(page.locator('[data-testid="task-calendar-day"][aria-selected="true"]')).toHaveAttribute("aria-label", /4月26日/);
  } finally {
    await page.context().close();
  }
});
