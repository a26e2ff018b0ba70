// One signed-in Hub account as the interface holds it.
export interface HubConfig {
  serverUrl: string;
  token: string;
  networkId?: string;
  username?: string;
  displayName?: string;
  profileId?: string;
}

export function asHubConfig(value: unknown): HubConfig | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  return typeof v.serverUrl === "string" && typeof v.token === "string" ? (value as HubConfig) : null;
}

// A command's text reply holding a session: JSON text, or null/"" for none.
// Text that is not JSON throws (the operation fails).
export function parseSessionReply(reply: unknown): HubConfig | null {
  if (reply === null || reply === undefined || reply === "") return null;
  return asHubConfig(parseJsonReply(reply));
}

// A command's reply as a value: JSON text parsed (throwing when it is not
// JSON), anything else as it came.
export const parseJsonReply = (reply: unknown): unknown => (typeof reply === "string" ? JSON.parse(reply) : reply);
