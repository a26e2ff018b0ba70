// The guided task set-up over the real core and the stand-in Hub: a recipe
// without a model and a plan from a loopback model both end as one task
// with its checklist; a create whose answer is lost is retried with the
// same request id and still makes one task; a goal holding a token, or a
// model answer holding one, is refused and nothing is created.
import { expect, test, type Browser, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { startModelApi, type ModelApi } from "./harness/modelApi";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;
let model: ModelApi;

test.beforeAll(async () => {
  ({ core, hub } = await startCoreAndHub());
  model = await startModelApi();
});
test.afterAll(async () => {
  await model?.close();
  await stopSpecStack({ core, hub });
});
test.afterEach(() => expect(core.violations).toEqual([]));

type Row = { id: string; name: string; description?: string; checklist?: Array<{ text: string }> };
const tasks = async (who: Account) => (await hubCall<{ requirements: Row[] }>(hub, who.token, "GET", `/api/requirements?network_id=${who.network}`)).requirements;
const creates = async (who: Account) =>
  (await hubCall<{ requests: Array<{ method: string }> }>(hub, who.token, "GET", `/api/standin/requests?path=${encodeURIComponent("/api/requirements")}`)).requests.filter((r) => r.method === "POST");

async function openGuide(browser: Browser, who: Account, scheme: "light" | "dark" = "light"): Promise<Page> {
  const context = await browser.newContext({ locale: "zh-CN", colorScheme: scheme, timezoneId: "Asia/Shanghai", reducedMotion: "reduce", viewport: { width: 1200, height: 800 } });
  await context.addInitScript(
    ([mode]) => {
      localStorage.setItem("theme_mode_v1", mode);
      localStorage.setItem("ravo.language.v1", "zh");
    },
    [scheme] as const,
  );
  const page = await core.openWindow(context, "main");
  await mount(page, "shell", { cfg: { serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` }, screen: { name: "tasks" } });
  await expect(page.getByTestId("tasks-screen")).toHaveAttribute("data-state", "ready");
  await page.getByTestId("task-guide-open").click();
  await expect(page.getByTestId("guided-setup")).toHaveAttribute("data-step", "1");
  return page;
}

test("a recipe without a model becomes one task with its checklist, and a lost answer is retried with the same request id, and it is handed to an online agent", async ({ browser }) => {
  const who = await registerAccount(hub, "guide1", "guide-password-9");
  const page = await openGuide(browser, who);
  try {
    for (const [alias, status] of [
      ["writer", "idle"],
      ["coder", "offline"],
    ]) {
      const { node_id } = await hubCall<{ node_id: string }>(hub, who.token, "POST", "/api/auth/node-token", { network_id: who.network, node_name: alias });
      await hubCall(hub, who.token, "POST", "/api/standin/sessions", { network_id: who.network, alias, status, node_id });
    }
    await page.getByTestId("setup-templates-only").click();
    await page.getByTestId("setup-goal").fill("整理下周发布会的筹备事项");
    await page.getByTestId("setup-recipe-organize").click();
    await page.getByTestId("setup-make-plan").click();
    await expect(page.getByTestId("guided-setup")).toHaveAttribute("data-step", "3");
    await expect(page.getByTestId("setup-plan-step")).toHaveCount(3);
    await page.getByTestId("setup-plan-step").nth(2).fill("发出跟进清单");
    await expect(page).toHaveScreenshot("guided-setup-review-light.png");

    // The first create's answer is cut after its headers: unconfirmed.
    await hubCall(hub, who.token, "DELETE", "/api/standin/requests");
    await hubCall(hub, who.token, "POST", "/api/standin/faults", { method: "POST", path: "/api/requirements", drop: "after_headers", after_route: true, times: 1 });
    await page.getByTestId("setup-create").click();
    await expect(page.getByTestId("setup-unconfirmed")).toContainText("重试会沿用同一请求编号");
    await page.getByTestId("setup-retry").click();
    await expect(page.getByTestId("setup-created")).toContainText("整理下周发布会的筹备事项");

    const sent = await creates(who);
    expect(sent).toHaveLength(2);
    const rows = await tasks(who);
    expect(rows).toHaveLength(1);
    expect(rows[0].description).toBe("整理下周发布会的筹备事项");
    expect(rows[0].checklist?.map((c) => c.text)).toEqual(["收集本周待办和负责人", "按优先级排好顺序", "发出跟进清单"]);

    // Handed to the one online agent; the offline one is not offered.
    await expect(page.getByTestId("setup-handoff-target")).toHaveCount(1);
    await page.getByTestId("setup-handoff-target").click();
    await expect(page.getByTestId("setup-handoff-result")).toHaveText("已提交给 writer，可在会话中跟进。");
    const sentTasks = (await hubCall<{ tasks: Array<{ to_name: string; content: string }> }>(hub, who.token, "GET", `/api/tasks?network_id=${who.network}&limit=5`)).tasks;
    expect(sentTasks.map((x) => x.to_name)).toEqual(["writer"]);
    expect(sentTasks[0].content).toContain("3. 发出跟进清单");

    await page.getByTestId("setup-open-board").click();
    await expect(page.getByTestId("task-card")).toHaveCount(1);
  } finally {
    await page.context().close();
  }
});

test("a plan from a loopback model is created and drafted step by step; a goal or an answer holding a token is refused and nothing is made", async ({ browser }) => {
  const who = await registerAccount(hub, "guide2", "guide-password-9");
  const page = await openGuide(browser, who);
  try {
    await page.getByTestId("setup-custom").click();
    await page.getByTestId("setup-protocol").selectOption("chat");
    await page.getByTestId("setup-base-url").fill(model.base);
    await page.getByTestId("setup-model-id").fill("test-model");
    await page.getByTestId("setup-api-key").fill("token");
    await page.getByTestId("setup-next").click();

    // A token in the goal: refused before anything is sent.
    const before = model.requests.length;
    await page.getByTestId("setup-goal").fill("用 utsv_abcdefgh12345678 发布官网");
    await page.getByTestId("setup-make-plan").click();
    await expect(page.getByTestId("setup-error")).toHaveText("先写个目标或选模板，记得移除敏感信息。");
    expect(model.requests.length).toBe(before);

    // The model's answer holds a token: no plan.
    await page.getByTestId("setup-goal").fill("上线新版官网");
    await page.getByTestId("setup-make-plan").click();
    await expect(page.getByTestId("setup-error")).toHaveText("模型给出的方案不符合要求，请重试或选模板。");

    // A refused key, an answer past 512000 bytes (chunked, no length) and a stopped call.
    for (const [key, text] of [
      ["401", "模型拒绝了这个 API Key，请检查后重试。"],
      ["oversize", "模型的回答不完整或格式不对，请重试或选模板。"],
      ["truncated", "模型的回答不完整或格式不对，请重试或选模板。"],
    ]) {
      await page.getByTestId("setup-back").click();
      await page.getByTestId("setup-api-key").fill(key);
      await page.getByTestId("setup-next").click();
      await page.getByTestId("setup-make-plan").click();
      await expect(page.getByTestId("setup-error")).toHaveText(text);
    }
    await page.getByTestId("setup-back").click();
    await page.getByTestId("setup-api-key").fill("slow");
    await page.getByTestId("setup-next").click();
    await page.getByTestId("setup-make-plan").click();
    await page.getByTestId("setup-stop").click();
    await expect(page.getByTestId("setup-make-plan")).toBeVisible();
    await expect(page.getByTestId("setup-error")).toHaveCount(0);
    expect(await tasks(who)).toHaveLength(0);

    await page.getByTestId("setup-back").click();
    await page.getByTestId("setup-api-key").fill("fenced");
    await page.getByTestId("setup-next").click();
    await page.getByTestId("setup-make-plan").click();
    await expect(page.getByTestId("guided-setup")).toHaveAttribute("data-step", "3");
    await expect(page.getByTestId("setup-plan-title")).toHaveValue("发布新版官网");
    const last = model.requests[model.requests.length - 1];
    expect(last.path).toBe("/v1/chat/completions");
    expect(last.headers.authorization).toBe("Bearer fenced");
    expect(JSON.parse(last.body)).toMatchObject({ model: "test-model", max_tokens: 1400, stream: false });

    await page.getByTestId("setup-create").click();
    await expect(page.getByTestId("setup-created")).toBeVisible();
    const rows = await tasks(who);
    expect(rows.map((r) => r.name)).toEqual(["发布新版官网"]);
    expect(rows[0].checklist).toHaveLength(3);

    // Drafts, one call per step, each told which step is current.
    const asked = model.requests.length;
    await page.getByTestId("setup-make-drafts").click();
    await expect(page.getByTestId("setup-draft")).toHaveCount(3);
    const drafts = model.requests.slice(asked).map((r) => JSON.parse(r.body) as { max_tokens: number; messages: Array<{ content: string }> });
    expect(drafts.map((d) => d.max_tokens)).toEqual([1800, 1800, 1800]);
    expect(drafts[2].messages[0].content).toContain('"current":"上线前检查并发布说明"');
    await expect(page.getByTestId("setup-make-drafts")).toHaveCount(0);
  } finally {
    await page.context().close();
  }
});

test("baseline, dark: the review step", async ({ browser }) => {
  const who = await registerAccount(hub, "guide3", "guide-password-9");
  const page = await openGuide(browser, who, "dark");
  try {
    await page.getByTestId("setup-templates-only").click();
    await page.getByTestId("setup-recipe-research").click();
    await page.getByTestId("setup-make-plan").click();
    await expect(page.getByTestId("setup-plan-step")).toHaveCount(3);
    await expect(page.getByTestId("setup-plan-title")).toHaveValue("比较几种可选方案，给出推荐");
    await expect(page).toHaveScreenshot("guided-setup-review-dark.png");
  } finally {
    await page.context().close();
  }
});

test("a Hub provider plans through the Hub; a Hub answer holding a token, or too big without a length, is refused", async ({ browser }) => {
  const who = await registerAccount(hub, "guide4", "guide-password-9");
  const put = await fetch(`${hub.origin}/mcp`, {
    method: "POST",
    headers: { Authorization: `Bearer ${who.token}`, "Content-Type": "application/json", Accept: "application/json, text/event-stream", "MCP-Protocol-Version": "2025-03-26" },
    body: JSON.stringify({
      jsonrpc: "2.0",
      id: 1,
      method: "tools/call",
      params: { name: "daemon_provider_snapshot", arguments: { action: "hub_put", id: "hub", network_id: who.network, revision: 0, provider: { id: "team", label: "团队模型", protocol: "openai-chat-completions", baseUrl: "https://models.example.com/v1", models: ["m-1"], key: "sk-team-secret" } } },
    }),
  });
  expect(put.status).toBe(200);
  const page = await openGuide(browser, who);
  try {
    await page.getByTestId("setup-hub-model").click();
    await page.getByTestId("setup-next").click();
    await page.getByTestId("setup-goal").fill("给团队配好模型");

    const fault = (rule: Record<string, unknown>) => hubCall(hub, who.token, "POST", "/api/standin/faults", { method: "POST", path: "/api/providers/team/guided-setup", status: 200, times: 1, ...rule });
    const reply = (text: string) => JSON.stringify({ ok: true, network_id: who.network, provider_id: "team", revision: 1, model: "m-1", text });
    await fault({ body_text: reply(JSON.stringify({ title: "t", steps: ["a", "b", "用 utsv_abcdefgh12345678 登录"] })) });
    await page.getByTestId("setup-make-plan").click();
    await expect(page.getByTestId("setup-error")).toHaveText("模型暂时不可用，请稍后重试或选模板。");
    // Chunked (the body comes late), so no length gives the size away.
    await fault({ body_text: reply("x".repeat(130000)), body_delay_ms: 50 });
    await page.getByTestId("setup-make-plan").click();
    await expect(page.getByTestId("setup-error")).toHaveText("模型暂时不可用，请稍后重试或选模板。");

    await page.getByTestId("setup-make-plan").click();
    await expect(page.getByTestId("setup-plan-title")).toHaveValue("配置团队模型");
    await expect(page.getByTestId("setup-plan-step")).toHaveCount(3);
  } finally {
    await page.context().close();
  }
});
