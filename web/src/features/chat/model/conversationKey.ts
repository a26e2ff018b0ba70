// A conversation belongs to one profile (or, before a profile exists, one
// server), one network and one alias: the key keeps cached rows of another
// account or network from ever showing.

function dropOneSlash(text: string): string {
  return text.endsWith("/") ? text.slice(0, -1) : text;
}

// Credentials, query and fragment never become part of a key (the key is
// written into the history cache file).
export function normaliseServerUrl(serverUrl: string): string {
  const text = serverUrl.trim();
  try {
    const url = new URL(text);
    url.username = "";
    url.password = "";
    url.search = "";
    url.hash = "";
    return dropOneSlash(url.toString());
  } catch {
    const cut = text.search(/[?#]/);
    return dropOneSlash(cut < 0 ? text : text.slice(0, cut));
  }
}

export interface ConversationScopeInput {
  profileId?: string | null;
  serverUrl?: string | null;
}

export function conversationScope(input: ConversationScopeInput): string {
  const profileId = (input.profileId ?? "").trim();
  if (profileId) return "profile:" + profileId;
  return "server:" + normaliseServerUrl(input.serverUrl ?? "");
}

export function conversationKey(input: ConversationScopeInput, networkId: string | null | undefined, alias: string): string {
  return [conversationScope(input), "net:" + encodeURIComponent(networkId ?? ""), encodeURIComponent(alias)].join("::");
}
