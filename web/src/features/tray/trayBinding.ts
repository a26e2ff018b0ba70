// The main window's side of the tray: it pushes the unread model to the
// shell, resyncs when the window comes back, and answers the tray's choices.
import type { HubConfig } from "#/hub/config";
import { currentAgentUnreadCounts, subscribeUnread } from "#/features/unread/store";
import { subscribeNodeRoles } from "#/features/unread/nodeRoles";
import { event, invoke, isDesktopShell, type Unlisten } from "#/platform/bridge";
import { parseTrayOpenAlias } from "./aliasForm";
import { dismissAllForConfig } from "./dismissAll";
import { buildTrayModel, type TrayModel } from "./trayModel";
import { TrayPusher } from "./trayPusher";

export type OpenChat = (agent: string, messageId?: string) => void;
export type OpenTask = (taskId: string, networkId?: string) => void;

export interface TrayEnvironment {
  inShell: boolean;
  send(model: TrayModel): Promise<unknown>;
  listen(name: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  counts(): Record<string, number>;
  // Unread changes and node-role changes alike.
  subscribe(listener: () => void): () => void;
  win: Pick<Window, "addEventListener" | "removeEventListener">;
  doc: Pick<Document, "addEventListener" | "removeEventListener" | "visibilityState">;
}

export function pageTrayEnvironment(): TrayEnvironment {
  return {
    inShell: isDesktopShell(),
    send: (m) => invoke("tray_update", { total: m.total, items: m.items }),
    listen: (name, handler) => event.listen(name, (e) => handler(e.payload)),
    counts: () => currentAgentUnreadCounts(),
    subscribe: (l) => {
      const a = subscribeUnread(l);
      const b = subscribeNodeRoles(l);
      return () => {
        a();
        b();
      };
    },
    win: window,
    doc: document,
  };
}

export function bindDesktopTray(openChat: OpenChat, dismissAll: () => unknown, openTask: OpenTask, env: TrayEnvironment = pageTrayEnvironment()): () => void {
  if (!env.inShell) return () => {};
  let stopped = false;
  const pusher = new TrayPusher(env.send);
  const push = (resync: boolean) => {
    pusher.push(buildTrayModel(env.counts()), resync).catch((error) => console.warn(resync ? "tray resync failed" : "tray update failed", error));
  };
  push(false);
  const unsubscribe = env.subscribe(() => push(false));
  const onFocus = () => push(true);
  const onVisible = () => {
    if (env.doc.visibilityState === "visible") push(true);
  };
  env.win.addEventListener("focus", onFocus);
  env.doc.addEventListener("visibilitychange", onVisible);

  const unlistens: Unlisten[] = [];
  const keep = (pending: Promise<Unlisten>, name: string) => {
    pending.then(
      (off) => (stopped ? off() : unlistens.push(off)),
      (error) => console.warn(`tray listen failed: ${name}`, error),
    );
  };
  keep(
    env.listen("tray-open-chat", (payload) => {
      const target = parseTrayOpenAlias(payload);
      if (!target) return;
      if (target.kind === "task") openTask(target.taskId, target.networkId);
      else openChat(target.agent, target.messageId);
    }),
    "tray-open-chat",
  );
  keep(env.listen("tray-dismiss-all", () => void dismissAll()), "tray-dismiss-all");

  return () => {
    if (stopped) return;
    stopped = true;
    pusher.stop();
    unsubscribe();
    env.win.removeEventListener("focus", onFocus);
    env.doc.removeEventListener("visibilitychange", onVisible);
    for (const off of unlistens.splice(0)) off();
  };
}

export interface TrayAccountHandlers {
  openChat: OpenChat;
  openTask: OpenTask;
}

// The root's entry point: the tray for one signed-in account; call the
// answer when the account changes or signs out.
export function bindTrayForAccount(cfg: HubConfig, handlers: TrayAccountHandlers, env?: TrayEnvironment): () => void {
  return bindDesktopTray(handlers.openChat, () => dismissAllForConfig(cfg), handlers.openTask, env);
}
