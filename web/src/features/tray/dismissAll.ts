// "Dismiss all" from the tray: every agent unread at this moment is
// acknowledged on the Hub, one after another, so a failing agent never stops
// the ones after it.
import type { HubConfig } from "#/hub/config";
import { ackAgentMessages, ackUserMessages } from "#/hub/messages";
import { currentAgentUnreadCounts, currentUnackedIdsForAgent, markAgentServerUnreadCleared } from "#/features/unread/store";

const ACK_IDS_MAX = 500;

export interface DismissHub {
  ackAgent: (cfg: HubConfig, agent: string) => Promise<{ supported: boolean }>;
  ackIds: (cfg: HubConfig, ids: string[]) => Promise<unknown>;
}

const realHub: DismissHub = { ackAgent: ackAgentMessages, ackIds: ackUserMessages };

// Answers how many agents were processed.
export async function dismissAllForConfig(cfg: HubConfig, hub: DismissHub = realHub): Promise<number> {
  const aliases = Object.keys(currentAgentUnreadCounts());
  for (const alias of aliases) {
    let supported: boolean;
    try {
      supported = (await hub.ackAgent(cfg, alias)).supported;
    } catch (error) {
      console.warn("ack unread (agent) failed", error);
      continue;
    }
    if (supported) {
      markAgentServerUnreadCleared(alias);
      continue;
    }
    // An older Hub acknowledges only by id.
    const ids = currentUnackedIdsForAgent(alias);
    if (ids.length === 0) continue;
    try {
      await hub.ackIds(cfg, ids.slice(0, ACK_IDS_MAX));
    } catch (error) {
      console.warn("ack unread failed", error);
    }
  }
  return aliases.length;
}
