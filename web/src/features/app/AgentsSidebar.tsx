// The agents tab's sidebar: what waits for the user at the top, the agents
// list, then the people and group conversations of the network.
import type { HubConfig } from "#/hub/config";
import { AgentsList, type AgentsListProps } from "#/features/agents/AgentsList";
import { HeadSheetEntry } from "#/features/members/HeadSheetEntry";
import { NeedsYouPanel } from "#/features/needsYou/NeedsYouPanel";
import type { NeedsYouRoute } from "#/features/needsYou/model";
import { PeopleSection } from "#/features/people/PeopleSection";

export interface AgentsSidebarProps extends AgentsListProps {
  cfg: HubConfig;
  userId?: string;
  activePerson?: string;
  activeGroup?: string;
  onOpenPerson(person: { userId: string; username: string; displayName?: string }): void;
  onOpenGroup(group: { groupId: string; name?: string }): void;
  onRoute(route: Exclude<NeedsYouRoute, null>): void;
}

export function AgentsSidebar({ userId, activePerson, activeGroup, onOpenPerson, onOpenGroup, onRoute, ...list }: AgentsSidebarProps) {
  const { cfg } = list;
  return (
    <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
      {userId && cfg.networkId ? <NeedsYouPanel cfg={cfg} userId={userId} networkId={cfg.networkId} onRoute={onRoute} /> : null}
      <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        <AgentsList {...list} />
      </div>
      <HeadSheetEntry cfg={cfg} />
      <div style={{ flex: "none", maxHeight: "40%", overflowY: "auto" }}>
        <PeopleSection cfg={cfg} userId={userId} tab="all" activePerson={activePerson} activeGroup={activeGroup} onOpenPerson={onOpenPerson} onOpenGroup={onOpenGroup} />
      </div>
    </div>
  );
}
