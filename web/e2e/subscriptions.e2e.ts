// The network's subscription accounts on the providers screen, over the real
// core and the stand-in Hub: quota cards in their tones, a reply naming
// another network refused as a failure, and a cleared record that stays
// gone although the nodes keep reporting it.
import { expect, test, type Browser, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount, type HubAccount as Account } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startCoreAndHub, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

let core: Core;
let hub: Hub;

test.beforeAll(async () => {
  ({ core, hub } = await startCoreAndHub());
});

test.afterAll(() => stopSpecStack({ core, hub }));

test.afterEach(async () => {
  expect(core.violations).toEqual([]);
});

const cfgOf = (who: Account) => ({ serverUrl: hub.origin, token: who.token, networkId: who.network, username: who.username, profileId: `p-${who.username}` });

async function openPage(browser: Browser): Promise<[BrowserContext, Page]> {
  const context = await browser.newContext({ locale: "zh-CN", reducedMotion: "reduce", colorScheme: "light", timezoneId: "Asia/Shanghai" });
  await context.addInitScript(() => {
    localStorage.setItem("theme_mode_v1", "light");
    localStorage.setItem("ravo.language.v1", "zh");
    localStorage.setItem("ravo.desktop.guide.v1", "seen");
  });
  return [context, await core.openWindow(context, "main")];
}

const inDays = (d: number) => new Date(Date.now() + d * 86400000 + 3600000 * 5 + 60000).toISOString();
const node = (online: boolean) => ({ node_id: `n-${Math.random()}`, online });

const ACCOUNTS = [
  { id: "acc-exhausted", provider: "openai", account: "ma***@team.io", status: "exhausted", quota: { five_hour: { remaining_pct: 0, reset_at: inDays(0) }, weekly: { remaining_pct: 0, reset_at: inDays(3) } }, bound_nodes: [node(true)], extra_credits: { balance: 0 } },
  { id: "acc-low", provider: "grok", account: "li***@team.io", status: "ok", quota: { remaining_pct: 12, billing_cycle: "monthly", reset_at: inDays(12) }, balance: { remaining: 4.5, limit: 50 }, bound_nodes: [node(true), node(false)] },
  {
    id: "acc-ok",
    provider: "antigravity",
    account: "ch***@team.io",
    status: "ok",
    quota_groups: [
      { name: "Gemini", buckets: [{ window: "weekly", remaining_pct: 82 }, { window: "5h", remaining_pct: 64 }] },
      { name: "Claude & GPT", buckets: [{ window: "weekly", remaining_pct: 95 }] },
    ],
    active_group: "Gemini",
    bound_nodes: [],
  },
];

test("subscription accounts show their quotas, and a cleared record stays cleared", async ({ browser }) => {
  const owner = await registerAccount(hub, "subs-owner", "subs-password-9");
  await hubCall(hub, owner.token, "POST", "/api/standin/subscription-accounts", { network_id: owner.network, accounts: ACCOUNTS });
  const [context, page] = await openPage(browser);
  try {
    await mount(page, "shell", { cfg: cfgOf(owner), screen: { name: "server" } });
    await page.getByTestId("server-nav-hubProviders").click();
    const card = page.getByTestId("subs-card");
    await expect(card.getByTestId("subs-summary")).toContainText("共 3 个账号");
    await expect(card.getByTestId("subs-summary")).toContainText("低额度预警 1");
    await expect(card.getByTestId("subs-account-acc-exhausted")).toHaveAttribute("data-tone", "exhausted");
    await expect(card.getByTestId("subs-account-acc-exhausted")).toContainText("余额或周期额度已用尽");
    await expect(card.getByTestId("subs-account-acc-low")).toHaveAttribute("data-tone", "low");
    await expect(card.getByTestId("subs-account-acc-low")).toContainText("余额 $4.50 / 上限 $50.00");
    await expect(card.getByTestId("subs-account-acc-low")).toContainText("12 天 5 小时后重置");
    await expect(card.getByTestId("subs-account-acc-ok")).toContainText("周 82%");
    await expect(card.getByTestId("subs-account-acc-ok")).toContainText("暂无绑定节点记录");
    await card.scrollIntoViewIfNeeded();
    await page.mouse.move(0, 0);
    await expect(card).toHaveScreenshot("subscriptions-light.png");

    await card.getByTestId("subs-filter-grok").click();
    await expect(card.getByTestId("subs-account-acc-exhausted")).toHaveCount(0);
    await expect(card.getByTestId("subs-account-acc-low")).toBeVisible();
    await card.getByTestId("subs-filter-all").click();

    await card.getByTestId("subs-delete-acc-exhausted").click();
    await expect(card.getByTestId("subs-delete-dialog")).toContainText("确定从 Hub 登记表中移除 OpenAI 账号「ma***@team.io」吗？");
    await card.getByTestId("subs-delete-confirm").click();
    await expect(card.getByTestId("subs-account-acc-exhausted")).toHaveCount(0);
    // A node's next report carries the account again; the Hub's mark keeps it out.
    await hubCall(hub, owner.token, "POST", "/api/standin/subscription-accounts", { network_id: owner.network, accounts: ACCOUNTS });
    await card.getByTestId("subs-refresh").click();
    await expect(card.getByTestId("subs-summary")).toContainText("共 2 个账号");
    await expect(card.getByTestId("subs-account-acc-exhausted")).toHaveCount(0);

    // A reply for another network is not this network's list.
    await hubCall(hub, owner.token, "POST", "/api/standin/subscription-accounts", { network_id: owner.network, raw: { ok: true, network_id: "net-elsewhere", accounts: ACCOUNTS } });
    await card.getByTestId("subs-refresh").click();
    await expect(card.getByTestId("subs-error")).toHaveText("未能读取订阅账号与额度，请稍后重试。");
  } finally {
    await context.close();
  }
});
