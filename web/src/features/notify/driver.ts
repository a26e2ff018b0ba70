// The chat-notification driver of the main window: on every unread change it
// announces what arrived since the last look, and after a native
// notification it brings the user to that chat when the window is focused
// again soon after.
import { chatFocusAlias, parseTrayOpenAlias, taskOpenAlias } from "#/features/tray/aliasForm";
import { modalOpen } from "#/features/shell/modals";
import { getUnreadSnapshot, subscribeUnread, type UnreadSnapshot } from "#/features/unread/store";
import type { DesktopMessageNotice } from "#/hub/streams/desktopMessage";
import { t } from "#/i18n/translate";
import { playChime } from "./chime";
import { decideNotification, localMinutes } from "./decide";
import { groupByAgent, incomingItems, isStale, notificationTitle, SeenSet } from "./incoming";
import { plainTextForNotification } from "./plainText";
import { postNotification, type PostResult } from "./post";
import { readNotifySettings, subscribeNotifySettings, type NotifySettings } from "./settings";
import "./texts";

export const FOCUS_ROUTE_WINDOW_MS = 60000;
const TASK_DUE_BODY_MAX = 200;

export interface DriverDeps {
  profileKey: string;
  openChat: (agent: string, messageId?: string) => void;
  openTask: (taskId: string, networkId?: string) => void;
  now: () => number;
  hasFocus: () => boolean | null;
  settings: () => NotifySettings;
  modalOpen: () => boolean;
  post: (alias: string, title: string, body: string, onPageClick?: () => void) => Promise<PostResult>;
  chime: () => void;
  log: (line: string) => void;
}

export const pageDriverDeps = (): Omit<DriverDeps, "profileKey" | "openChat" | "openTask"> => ({
  now: () => Date.now(),
  hasFocus: () => (typeof document.hasFocus === "function" ? document.hasFocus() : null),
  settings: readNotifySettings,
  modalOpen,
  post: postNotification,
  chime: () => playChime(),
  log: (line) => console.info(line),
});

export class NotificationDriver {
  private seeded = false;
  private readonly seen = new SeenSet();
  private target: { agent: string; at: number } | null = null;

  constructor(private readonly deps: DriverDeps) {}

  private focused(s: UnreadSnapshot): boolean {
    return this.deps.hasFocus() ?? s.ledger.foreground;
  }

  private openAlias(alias: string): void {
    const target = parseTrayOpenAlias(alias);
    if (!target) return;
    if (target.kind === "task") this.deps.openTask(target.taskId, target.networkId);
    else this.deps.openChat(target.agent, target.messageId);
  }

  private async post(agent: string | null, alias: string, title: string, body: string): Promise<void> {
    const modalAtPost = this.deps.modalOpen();
    let result: PostResult;
    try {
      result = await this.deps.post(alias, title, body, () => this.openAlias(alias));
    } catch (error) {
      console.warn("notification failed", error);
      return;
    }
    if (agent && result.native && !modalAtPost && !this.deps.modalOpen()) this.target = { agent, at: this.deps.now() };
  }

  evaluate(s: UnreadSnapshot = getUnreadSnapshot()): void {
    if (!this.seeded && !s.serverBody) return;
    const fresh = incomingItems(s).filter((item) => {
      if (this.seen.has(item.id)) return false;
      this.seen.add(item.id);
      return true;
    });
    if (!this.seeded) {
      // What is there at start was there before the window: never announced.
      this.seeded = true;
      return;
    }
    const now = this.deps.now();
    const announced = fresh.filter((item) => !isStale(item, now));
    if (announced.length === 0) return;
    const settings = this.deps.settings();
    const context = { settings, focused: this.focused(s), openConversation: s.ledger.open, profileKey: this.deps.profileKey, minutes: localMinutes(now), applyMutes: true };
    let sound = false;
    for (const group of groupByAgent(announced)) {
      const decision = decideNotification(group.agent, context);
      if (!decision.notify) continue;
      sound ||= decision.sound;
      const alias = group.messageId ? chatFocusAlias(group.agent, group.messageId) : group.agent;
      void this.post(group.agent, alias, notificationTitle(group.agent, group.count), plainTextForNotification(group.body));
    }
    if (sound) this.deps.chime();
  }

  // The window came back: to the chat of the last native notification, if
  // it is recent and nothing else holds the user.
  routeBack(s: UnreadSnapshot = getUnreadSnapshot()): void {
    const target = this.target;
    if (!target) return;
    this.target = null;
    if (this.deps.modalOpen() || this.deps.now() - target.at > FOCUS_ROUTE_WINDOW_MS || s.ledger.open === target.agent) return;
    this.deps.openChat(target.agent);
  }

  notifyTaskDue(notice: DesktopMessageNotice, source: string): void {
    const taskId = notice.taskNotice?.requirementId;
    const text = notice.message?.trim() || notice.title?.trim();
    if (!notice.messageId || !text || !taskId) return;
    const now = this.deps.now();
    const settings = this.deps.settings();
    const decision = decideNotification("", { settings, focused: false, openConversation: null, profileKey: this.deps.profileKey, minutes: localMinutes(now), applyMutes: false });
    const focused = this.deps.hasFocus() ?? getUnreadSnapshot().ledger.foreground;
    const outcome = !decision.notify ? decision.reason : focused ? "foreground_notice" : "notified";
    this.deps.log(`[ravo-notify] task_due source=${source} outcome=${outcome} msg=${notice.messageId} req=${taskId || "-"} platform=desktop app=-`);
    if (outcome !== "notified") return;
    const title = t("notify.taskDueTitle");
    const body = (notice.message ? plainTextForNotification(notice.message, TASK_DUE_BODY_MAX) : "") || notice.title || title;
    void this.post(null, taskOpenAlias(taskId, notice.taskNotice?.networkId), title, body);
    if (settings.soundEnabled) this.deps.chime();
  }

  // Evaluates now and on every unread or settings change, and routes back
  // on focus; answers the stop.
  start(win: Window = window, doc: Document = document): () => void {
    const evaluate = () => this.evaluate();
    const route = () => this.routeBack();
    const onVisible = () => {
      if (doc.visibilityState === "visible") route();
    };
    const offUnread = subscribeUnread(evaluate);
    const offSettings = subscribeNotifySettings(() => {});
    win.addEventListener("focus", route);
    doc.addEventListener("visibilitychange", onVisible);
    evaluate();
    return () => {
      offUnread();
      offSettings();
      win.removeEventListener("focus", route);
      doc.removeEventListener("visibilitychange", onVisible);
    };
  }
}

let active: NotificationDriver | null = null;

export function setActiveNotificationDriver(driver: NotificationDriver | null): void {
  active = driver;
}

// Called by the user stream's router for a task-due notice.
export function notifyTaskDue(notice: DesktopMessageNotice, source = "stream"): void {
  active?.notifyTaskDue(notice, source);
}
