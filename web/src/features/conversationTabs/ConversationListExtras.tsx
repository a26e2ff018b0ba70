// What the conversation list carries besides the agents: the tabs and the
// needs-you panel above them, the people and groups below.
import { useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { NeedsYouPanel } from "#/features/needsYou/NeedsYouPanel";
import type { NeedsYouRoute } from "#/features/needsYou/model";
import { PeopleSection } from "#/features/people/PeopleSection";
import { ConversationTabs, useConversationTab } from "./ConversationTabs";
import { applyConversationTab, unreadConversationCount, type ConversationTab } from "./tabs";

export interface ConversationListExtraProps {
  userId?: string;
  activePerson?: string;
  activeGroup?: string;
  onOpenPerson?(person: { userId: string; username: string; displayName?: string }): void;
  onOpenGroup?(group: { groupId: string; name?: string }): void;
  onRoute?(route: Exclude<NeedsYouRoute, null>): void;
}

interface Row {
  alias: string;
  unread: boolean;
  count: number;
  status?: string;
}

export interface ListTab<R extends Row> {
  tab: ConversationTab;
  setTab(tab: ConversationTab): void;
  visible: R[];
  agentUnread: string[];
  // Conversations of any kind the list holds; without any there is nothing to filter.
  total: number;
  people: { userId: string; unread: number }[];
  setPeople(people: { userId: string; unread: number }[]): void;
}

export function useListTab<R extends Row>(rows: R[], openAlias: string | undefined): ListTab<R> {
  const [tab, setTab] = useConversationTab();
  const [people, setPeople] = useState<{ userId: string; unread: number }[]>([]);
  const visible = useMemo(
    () => applyConversationTab(rows, tab, { unread: (a) => rows.find((r) => r.alias === a)?.count ?? 0, manual: (a) => rows.find((r) => r.alias === a)?.unread ?? false }, openAlias, () => false),
    [rows, tab, openAlias],
  );
  return { tab, setTab, visible, agentUnread: rows.filter((r) => r.unread).map((r) => r.alias), total: rows.length + people.length, people, setPeople };
}

export function ConversationListExtras<R extends Row>({
  cfg,
  tabs,
  position,
  userId,
  activePerson,
  activeGroup,
  onOpenPerson,
  onOpenGroup,
  onRoute,
  onOpen,
  onOpenDetail,
}: ConversationListExtraProps & { cfg: HubConfig; tabs: ListTab<R>; position: "top" | "bottom"; onOpen(alias: string): void; onOpenDetail(alias: string): void }) {
  if (position === "top") {
    const count = unreadConversationCount(tabs.agentUnread, { unread: () => 1, manual: () => false }, tabs.people);
    return (
      <>
        {tabs.total > 0 || tabs.tab !== "all" ? <ConversationTabs tab={tabs.tab} onChange={tabs.setTab} unreadCount={count} hasLocal={false} /> : null}
        {userId && cfg.networkId ? (
          <NeedsYouPanel
            cfg={cfg}
            userId={userId}
            networkId={cfg.networkId}
            onRoute={(route) => {
              if (onRoute) return onRoute(route);
              if (route.kind === "chat") onOpen(route.alias);
              else if (route.kind === "node") onOpenDetail(route.alias);
            }}
          />
        ) : null}
      </>
    );
  }
  if (!onOpenPerson || !onOpenGroup) return null;
  return <PeopleSection cfg={cfg} userId={userId} tab={tabs.tab} activePerson={activePerson} activeGroup={activeGroup} onOpenPerson={onOpenPerson} onOpenGroup={onOpenGroup} onUnread={tabs.setPeople} />;
}
