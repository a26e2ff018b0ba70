// The agents a composer's "@" list offers, read from the network's status
// sessions and the Hub's nodes. One read per account serves every composer
// for a minute; a second opening while it runs waits for the same read.
import type { HubConfig } from "#/hub/config";
import { mergeMentionAgents, type MentionAgent } from "./mentions";

export const MENTION_AGENTS_FRESH_MS = 60000;

export interface MentionSources {
  sessions(): Promise<readonly Record<string, unknown>[]>;
  nodes(): Promise<readonly Record<string, unknown>[]>;
}

interface Entry {
  at: number;
  agents: MentionAgent[] | null;
  reading: Promise<MentionAgent[] | null> | null;
}

const entries = new Map<string, Entry>();

export function forgetMentionAgents(): void {
  entries.clear();
}

// Memory only: the key holds the token.
const scopeOf = (cfg: HubConfig) => [cfg.serverUrl, cfg.token, cfg.networkId ?? ""].join("\u0000");

// None only when both reads fail; one failing read leaves the other's agents.
export function loadMentionAgents(cfg: HubConfig, sources: MentionSources, now: () => number = Date.now): Promise<MentionAgent[] | null> {
  const key = scopeOf(cfg);
  const known = entries.get(key);
  if (known?.reading) return known.reading;
  if (known?.agents && now() - known.at < MENTION_AGENTS_FRESH_MS) return Promise.resolve(known.agents);
  const entry: Entry = known ?? { at: 0, agents: null, reading: null };
  entries.set(key, entry);
  entry.reading = Promise.allSettled([sources.sessions(), sources.nodes()])
    .then(([sessions, nodes]) => {
      if (sessions.status === "rejected" && nodes.status === "rejected") return null;
      entry.agents = mergeMentionAgents(sessions.status === "fulfilled" ? sessions.value : [], nodes.status === "fulfilled" ? nodes.value : []);
      entry.at = now();
      return entry.agents;
    })
    .finally(() => {
      entry.reading = null;
    });
  return entry.reading;
}
