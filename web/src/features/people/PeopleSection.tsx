// The people and groups of the network below the agents' conversations.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { peopleRows, groupRows, type GroupRow, type PersonRow } from "#/hub/conversationModels";
import { fetchHumans } from "#/hub/dm";
import { fetchConversationThreads } from "#/hub/groups";
import { usePoll } from "#/hub/poll/usePoll";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { applyConversationTabToPeople, type ConversationTab } from "#/features/conversationTabs/tabs";
import "./texts";

export const PEOPLE_LIST_POLL_MS = 10_000;

export interface PeopleSectionProps {
  cfg: HubConfig;
  userId?: string;
  tab: ConversationTab;
  activePerson?: string;
  activeGroup?: string;
  onOpenPerson(person: { userId: string; username: string; displayName?: string }): void;
  onOpenGroup(group: { groupId: string; name?: string }): void;
  onUnread?(people: { userId: string; unread: number }[]): void;
}

export function PeopleSection({ cfg, userId, tab, activePerson, activeGroup, onOpenPerson, onOpenGroup, onUnread }: PeopleSectionProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const networkId = cfg.networkId ?? "";
  const [people, setPeople] = useState<PersonRow[]>([]);
  const [groups, setGroups] = useState<GroupRow[]>([]);
  usePoll(
    async () => {
      if (!networkId) return;
      try {
        const [humans, threads] = await Promise.all([fetchHumans(cfg, networkId), fetchConversationThreads(cfg, networkId)]);
        const rows = peopleRows(humans, threads.threads as never, userId);
        setPeople(rows);
        setGroups(threads.groupThreads ? groupRows(threads.groupThreads) : []);
        onUnread?.(rows.map((r) => ({ userId: r.user_id, unread: r.unread })));
      } catch {
        // The agents list stays usable; the next round asks again.
      }
    },
    PEOPLE_LIST_POLL_MS,
    [cfg.serverUrl, cfg.token, networkId, userId],
  );
  const shownPeople = applyConversationTabToPeople(
    people.map((p) => ({ ...p, userId: p.user_id })),
    tab,
    activePerson,
  );
  const shownGroups = tab === "working" || tab === "local" ? [] : tab === "unread" ? groups.filter((g) => g.unread > 0 || g.group_id === activeGroup) : groups;
  if (shownPeople.length === 0 && shownGroups.length === 0) return null;
  const row = (key: string, label: string, sub: string, unread: number, active: boolean, testId: string, open: () => void) => (
    <button
      key={key}
      type="button"
      data-testid={testId}
      aria-current={active ? "true" : undefined}
      onClick={open}
      style={{ display: "flex", alignItems: "center", gap: 10, width: "100%", border: "none", borderRadius: 8, padding: "7px 10px", background: active ? c.card : "transparent", cursor: "pointer", textAlign: "left", fontFamily: "inherit" }}
    >
      <span aria-hidden style={{ flex: "none", width: 30, height: 30, borderRadius: "50%", display: "flex", alignItems: "center", justifyContent: "center", fontSize: 13, fontWeight: 600, background: c.border, color: c.textSecondary }}>
        {(label.trim()[0] ?? "?").toUpperCase()}
      </span>
      <span style={{ flex: 1, minWidth: 0 }}>
        <span style={{ display: "block", fontSize: 13.5, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{label}</span>
        {sub ? <span style={{ display: "block", fontSize: 11.5, color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{sub}</span> : null}
      </span>
      {unread > 0 ? <span style={{ fontSize: 11, padding: "1px 6px", borderRadius: 999, background: c.failed, color: "#fff" }}>{unread > 99 ? "99+" : unread}</span> : null}
    </button>
  );
  return (
    <div data-testid="people-section" style={{ marginTop: 10, borderTop: `1px solid ${c.border}`, paddingTop: 8 }}>
      <div style={{ fontSize: 12, color: c.textSecondary, padding: "2px 10px 6px" }}>{t("people.section")}</div>
      {shownGroups.map((g) => row("g:" + g.group_id, g.name || g.group_id, g.preview?.text ?? "", g.unread, g.group_id === activeGroup, "people-group-row", () => onOpenGroup({ groupId: g.group_id, name: g.name })))}
      {shownPeople.map((p) =>
        row("p:" + p.userId, p.name || p.username || p.userId, p.username, p.unread, p.userId === activePerson, "people-person-row", () =>
          onOpenPerson({ userId: p.userId, username: p.username || p.userId, displayName: p.name }),
        ),
      )}
    </div>
  );
}
