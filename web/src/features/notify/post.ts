// Posting one notification: inside the shell through the program's own chat
// notification, else the framework's notification service; in a browser,
// the page's own. Texts go as plain data; the desktop side escapes markup
// where its notification server reads it.
import { invoke, isDesktopShell } from "#/platform/bridge";

export interface PostResult {
  // Posted through the desktop, whose click does not reach the page.
  native: boolean;
}

async function frameworkNotify(title: string, body: string): Promise<void> {
  let granted = (await invoke<unknown>("plugin:notification|is_permission_granted")) === true;
  if (!granted) granted = (await invoke<unknown>("plugin:notification|request_permission")) === "granted";
  if (granted) await invoke("plugin:notification|notify", { title, body });
}

export async function postNotification(alias: string, title: string, body: string, onPageClick?: () => void): Promise<PostResult> {
  if (isDesktopShell()) {
    try {
      await invoke("show_chat_notification", { alias, title, body });
    } catch {
      await frameworkNotify(title, body);
    }
    return { native: true };
  }
  const N = (globalThis as { Notification?: typeof Notification }).Notification;
  if (!N) return { native: false };
  let permission = N.permission;
  if (permission === "default") permission = await N.requestPermission();
  if (permission === "granted") {
    const shown = new N(title, { body });
    shown.onclick = () => onPageClick?.();
  }
  return { native: false };
}
