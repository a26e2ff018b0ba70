// The user-stream router in a real page, over the native user stream of the
// real core, with the stand-in Hub's people: alice's window with her direct
// conversation with bob open, bob and carol writing to her.
import { expect, test, type BrowserContext, type Page } from "@playwright/test";
import { mount } from "./harness/e2ePage";
import { hubCall, registerAccount } from "./harness/hubAccounts";
import { haveNativeStack, type Core, type Hub } from "./harness/nativeStack";
import { startSpecStack, stopSpecStack } from "./harness/specStack";

test.describe.configure({ mode: "serial" });
test.skip(!haveNativeStack(), "needs ravo_e2e_server and tessiva in RAVO_BIN_DIR (make build)");

interface Account {
  token: string;
  userId: string;
}

let core: Core;
let hub: Hub;
let context: BrowserContext;
let page: Page;
let network: string;
let groupId: string;
const people: Record<"alice" | "bob" | "carol", Account> = {} as never;

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the Hub's answers, read as each call needs
const call = (who: Account, method: string, path: string, body?: unknown) => hubCall<any>(hub, who.token, method, path, body);

const publishToAlice = (event: Record<string, unknown>) =>
  call(people.alice, "POST", "/api/standin/events", { stream: "user", network_id: network, event }) as Promise<{ delivered: number }>;

const dmTo = (from: Account, to: Account, message: string) =>
  call(from, "POST", "/api/dm", { network_id: network, to_user_id: to.userId, message }) as Promise<{ message_id: string }>;

const acks = async () =>
  ((await call(people.alice, "GET", "/api/standin/requests?path=/api/messages/ack")) as { requests: Array<{ method: string }> }).requests.filter(
    (r) => r.method === "POST",
  ).length;

const dueNotice = (messageId: string) => ({
  type: "desktop_message",
  scope: "user",
  network_id: network,
  user_id: people.alice.userId,
  message_id: messageId,
  kind: "task_due",
  from: "任务提醒",
  title: "任务到期提醒",
  message: "「季度报表」今天 18:00 到期",
  meta: { task_notice: { requirement_id: "t-report" } },
});

const toast = () => page.getByTestId("message-toast");
const arrivals = () => page.getByTestId("dm-arrival");

test.beforeAll(async ({ browser }) => {
  ({ core, hub, context } = await startSpecStack(browser, { hubEnv: { TESSIVA_STANDIN_CAPABILITIES: '["chat_groups"]' }, context: { locale: "zh-CN" } }));
  for (const name of ["alice", "bob", "carol"] as const) {
    const { token, userId } = await registerAccount(hub, name, `${name}-password-9`);
    people[name] = { token, userId };
  }
  ({ network_id: network } = await call(people.alice, "POST", "/api/standin/networks", {
    members: [{ username: "bob" }, { username: "carol" }],
  }));
  const created = await call(people.bob, "POST", `/api/networks/${network}/chat-groups`, {
    name: "季度复盘",
    member_user_ids: [people.alice.userId, people.carol.userId],
  });
  groupId = created.group.group_id;

  page = await core.openWindow(context, "main");
  await mount(page, "userStream", {
    cfg: { serverUrl: hub.origin, token: people.alice.token, networkId: network },
    userId: people.alice.userId,
    openPeer: people.bob.userId,
  });
  // Until the native stream is subscribed, a publish reaches nobody.
  await expect.poll(async () => (await publishToAlice({ type: "ping" })).delivered).toBe(1);
  await expect(page.getByTestId("group-row")).toHaveCount(1);
});

test.afterAll(() => stopSpecStack({ context, core, hub }));

test.afterEach(() => {
  expect(core.violations).toEqual([]);
});

test("a direct message from the open conversation reaches its channel without a toast; another person's shows one", async () => {
  const fromBob = await dmTo(people.bob, people.alice, "报表我改好了");
  await expect(arrivals()).toHaveText([fromBob.message_id]);
  // The toast would have been drawn with the arrival, in the same update.
  await expect(toast()).toHaveCount(0);

  const fromCarol = await dmTo(people.carol, people.alice, "下午开会吗？");
  await expect(arrivals()).toHaveText([fromBob.message_id, fromCarol.message_id]);
  await expect(toast()).toHaveCount(1);
  await expect(toast()).toContainText("下午开会吗？");
  await expect(toast()).toContainText("carol");
  // A person's message is not a system notice: nothing acknowledged.
  expect(await acks()).toBe(0);
  await toast().getByRole("button", { name: "关闭" }).click();
  await expect(toast()).toHaveCount(0);
});

test("a due notice delivered twice is shown and acknowledged once", async () => {
  await call(people.alice, "DELETE", "/api/standin/requests");
  await publishToAlice(dueNotice("due-1"));
  await publishToAlice(dueNotice("due-1"));
  // Events are routed in order: once bob's message has arrived, both
  // deliveries of the notice were seen.
  const barrier = await dmTo(people.bob, people.alice, "收到");
  await expect(arrivals().last()).toHaveText(barrier.message_id);
  await expect(toast()).toHaveCount(1);
  await expect(toast()).toContainText("「季度报表」今天 18:00 到期");
  await expect(toast().getByRole("button", { name: "查看任务" })).toBeVisible();
  await expect.poll(acks).toBe(1);

  // A second notice is acknowledged in turn, and only once more.
  await publishToAlice({ ...dueNotice("due-2"), message: "「周报」明天到期" });
  await expect(toast()).toContainText("「周报」明天到期");
  await expect.poll(acks).toBe(2);
  await toast().getByRole("button", { name: "关闭" }).click();
});

test("a group message updates the group's row", async () => {
  const row = page.getByTestId("group-row");
  await expect(row).toHaveAttribute("data-unread", "0");
  await call(people.bob, "POST", `/api/networks/${network}/chat-groups/${groupId}/messages`, { message: "周五前交初稿" });
  await expect(row).toHaveText("周五前交初稿");
  await expect(row).toHaveAttribute("data-unread", "1");
  await expect(row).toHaveAttribute("data-group-id", groupId);
  // A group message is no notice.
  await expect(toast()).toHaveCount(0);
});
