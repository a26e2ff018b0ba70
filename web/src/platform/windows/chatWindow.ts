import { profileFiles as pageProfileFiles, type DetachedChatWindow } from "#/platform/profileFiles";
import { chatWindowLabel } from "./labels";
import { appAddress, openOrFocusWindow } from "./openOrFocus";
import { shellWindowHost, type WindowHost } from "./windowHost";

const search = () => (globalThis as { location?: { search?: string } }).location?.search ?? "";
const queryValue = (query: string, key: string): string | null => new URLSearchParams(query).get(key)?.trim() || null;

export const requestedChatAlias = (query: string = search()) => queryValue(query, "chat");
export const requestedChatProfileId = (query: string = search()) => queryValue(query, "profile");

export function chatWindowTitle(alias: string, context?: string | null): string {
  const extra = context?.trim();
  return extra ? `${alias} · ${extra} · Ravo` : `${alias} · Ravo`;
}

type DetachedFiles = Pick<typeof pageProfileFiles, "loadDetachedChatWindows" | "saveDetachedChatWindows">;

// The profile's detached chats, newest last; the alias's earlier entry gives
// way to the new one.
export function rememberDetachedChat(entries: DetachedChatWindow[], alias: string, context: string | null): DetachedChatWindow[] {
  return [...entries.filter((e) => e.alias !== alias), { alias, context }];
}

export function createChatWindows(host: WindowHost, files: DetachedFiles = pageProfileFiles) {
  async function openChatWindow(alias: string, profileId?: string | null, context?: string | null): Promise<boolean> {
    if (!host.inShell() || !alias.trim()) return false;
    try {
      const result = await openOrFocusWindow(host, {
        label: chatWindowLabel(alias, profileId),
        options: {
          url: appAddress({ chat: alias, profile: profileId || undefined }),
          title: chatWindowTitle(alias, context),
          width: 760,
          height: 720,
          minWidth: 480,
          minHeight: 520,
          resizable: true,
          decorations: true,
          focus: true,
        },
      });
      return result.kind === "focused" || result.kind === "created";
    } catch {
      return false;
    }
  }

  async function openRememberedChatWindow(alias: string, profileId?: string | null, context?: string | null): Promise<boolean> {
    if (!host.inShell() || !alias.trim()) return false;
    if (profileId) {
      const entries = await files.loadDetachedChatWindows(profileId);
      await files.saveDetachedChatWindows(rememberDetachedChat(entries, alias, context ?? null), profileId).catch(() => {});
    }
    return openChatWindow(alias, profileId, context);
  }

  return { openChatWindow, openRememberedChatWindow };
}

export const { openChatWindow, openRememberedChatWindow } = createChatWindows(shellWindowHost);
