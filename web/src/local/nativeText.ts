import { REDACTED_TOKEN_PREFIXES } from "#/platform/tokenPrefixes";

// Native messages can quote a file path or, on a bad day, a token a node
// leaked into its reply. Such a message is replaced by the caller's fixed
// text instead of being shown; everything else is shown as sent.

// The Hub's own three: user, node and access tokens.
const HUB_TOKEN_PREFIXES = REDACTED_TOKEN_PREFIXES.slice(0, 3);

const HOME_PATH = /\/home\/|\/Users\//;
const DRIVE_PATH = /[A-Za-z]:\\/;
const TOKEN_WORD = new RegExp(`(?<![A-Za-z0-9_-])(?:${HUB_TOKEN_PREFIXES.join("|")})[A-Za-z0-9_-]{8,}(?![A-Za-z0-9_-])`);

function trimmedText(message: unknown): string {
  return typeof message === "string" ? message.trim() : "";
}

// Replies of the node-resource and attachment commands.
export function showablePathMessage(message: unknown): string | null {
  const text = trimmedText(message);
  if (!text || HOME_PATH.test(text) || DRIVE_PATH.test(text)) return null;
  return text;
}

// Replies of the local IPC bridge, which relays texts a node wrote.
export function showableNativeMessage(message: unknown): string | null {
  const text = showablePathMessage(message);
  return text && !TOKEN_WORD.test(text) ? text : null;
}

// A rejected native call carries the error text, not an Error.
export function rejectionText(error: unknown): string {
  if (typeof error === "string") return error;
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" ? message : String(error);
}
