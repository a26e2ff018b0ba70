// The tab bar above the conversation list; the choice is kept per page.
import { useState } from "react";
import { registerTranslations, useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { readStored, writeStored } from "#/platform/storage";
import { CONVERSATION_TAB_KEY, formatTabCount, parseConversationTab, visibleConversationTabs, type ConversationTab } from "./tabs";

registerTranslations({
  "conversationTabs.all": ["全部", "All"],
  "conversationTabs.unread": ["未读", "Unread"],
  "conversationTabs.working": ["工作中", "Working"],
  "conversationTabs.local": ["本机", "This computer"],
});

export function useConversationTab(): [ConversationTab, (tab: ConversationTab) => void] {
  const [tab, setTab] = useState<ConversationTab>(() => parseConversationTab(readStored(CONVERSATION_TAB_KEY)));
  return [
    tab,
    (next) => {
      setTab(next);
      writeStored(CONVERSATION_TAB_KEY, next);
    },
  ];
}

export function ConversationTabs({ tab, onChange, unreadCount, hasLocal }: { tab: ConversationTab; onChange(tab: ConversationTab): void; unreadCount: number; hasLocal: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Text on the accent: the dark schemes' accents are light.
  const onAccent = theme.themeMode() === "dark" ? c.bg : "#fff";
  return (
    <div role="tablist" data-testid="conversation-tabs" style={{ display: "flex", gap: 4, padding: "0 12px 8px" }}>
      {visibleConversationTabs(hasLocal).map((name) => {
        const count = name === "unread" ? formatTabCount(unreadCount) : "";
        const on = name === tab;
        return (
          <button
            key={name}
            type="button"
            role="tab"
            aria-selected={on}
            data-testid={`conversation-tab-${name}`}
            onClick={() => onChange(name)}
            style={{ border: "none", borderRadius: 999, padding: "4px 10px", fontSize: 12, fontFamily: "inherit", cursor: "pointer", background: on ? c.accent : "transparent", color: on ? onAccent : c.textSecondary, fontWeight: on ? 600 : 500 }}
          >
            {t("conversationTabs." + name)}
            {count ? <span style={{ marginLeft: 4, fontSize: 11, opacity: 0.85 }}>{count}</span> : null}
          </button>
        );
      })}
    </div>
  );
}
