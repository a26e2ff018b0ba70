// The texts that "tray-open-chat" and notifications carry: a plain agent
// alias, or one of two prefixed forms that also name a message to focus or a
// task to open. A text that fails to decode is not of that form and reads as
// a plain alias.
export const CHAT_FOCUS_PREFIX = "ravo-chat:";
export const TASK_OPEN_PREFIX = "ravo-task:";

export type TrayOpenTarget =
  | { kind: "chat"; agent: string; messageId?: string }
  | { kind: "task"; taskId: string; networkId?: string };

export const chatFocusAlias = (agent: string, messageId: string): string =>
  `${CHAT_FOCUS_PREFIX}${encodeURIComponent(agent)}:${encodeURIComponent(messageId)}`;

export const taskOpenAlias = (taskId: string, networkId?: string | null): string =>
  `${TASK_OPEN_PREFIX}${encodeURIComponent(networkId ?? "")}:${encodeURIComponent(taskId)}`;

function decode(part: string): string | null {
  try {
    return decodeURIComponent(part);
  } catch {
    return null;
  }
}

export function parseChatFocus(text: string): { agent: string; messageId: string } | null {
  if (!text.startsWith(CHAT_FOCUS_PREFIX)) return null;
  const rest = text.slice(CHAT_FOCUS_PREFIX.length);
  const i = rest.indexOf(":");
  if (i <= 0) return null;
  const agent = decode(rest.slice(0, i))?.trim();
  const messageId = decode(rest.slice(i + 1))?.trim();
  return agent && messageId ? { agent, messageId } : null;
}

export function parseTaskOpen(text: string): { taskId: string; networkId?: string } | null {
  if (!text.startsWith(TASK_OPEN_PREFIX)) return null;
  const rest = text.slice(TASK_OPEN_PREFIX.length);
  const i = rest.indexOf(":");
  if (i < 0) return null;
  const networkId = decode(rest.slice(0, i))?.trim();
  const taskId = decode(rest.slice(i + 1))?.trim();
  if (networkId === undefined || !taskId) return null;
  return networkId ? { taskId, networkId } : { taskId };
}

// What a tray or notification choice opens; null for a payload that is not
// non-blank text.
export function parseTrayOpenAlias(payload: unknown): TrayOpenTarget | null {
  if (typeof payload !== "string" || payload.trim() === "") return null;
  const text = payload.trim();
  const task = parseTaskOpen(text);
  if (task) return { kind: "task", ...task };
  const chat = parseChatFocus(text);
  if (chat) return { kind: "chat", ...chat };
  return { kind: "chat", agent: text };
}
