// The composer's "@" list: open while the text before the cursor is an
// unescaped mention, filled from the network's agents, driven by the arrow
// keys, Enter or Tab, and Escape.
import { useRef, useState, type KeyboardEvent, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { loadMentionAgents } from "./mentionAgents";
import { applyMention, mentionCandidates, openMention, type MentionAgent } from "./mentions";

type Load = { kind: "idle" | "loading" | "failed" } | { kind: "ready"; agents: MentionAgent[] };

export interface MentionMenu {
  // Called with the text field after every edit and cursor move.
  track(field: HTMLTextAreaElement): void;
  // True when the key belonged to the open list.
  onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>): boolean;
  element: ReactNode;
}

const records = (v: unknown): Record<string, unknown>[] => (Array.isArray(v) ? v.filter((x): x is Record<string, unknown> => typeof x === "object" && x !== null) : []);

export function useMentionMenu(cfg: HubConfig, text: string, apply: (next: string, cursor: number) => void): MentionMenu {
  const { t } = useTranslation();
  const c = theme.colors;
  const [cursor, setCursor] = useState<number | null>(null);
  const [closedAt, setClosedAt] = useState<string | null>(null);
  const [index, setIndex] = useState(0);
  const [load, setLoad] = useState<Load>({ kind: "idle" });
  const reading = useRef(false);

  const mention = cursor === null || cursor > text.length ? null : openMention(text, cursor);
  const open = mention !== null && closedAt !== `${cursor}\u0000${text}`;
  const candidates = open && load.kind === "ready" ? mentionCandidates(load.agents, mention.query) : [];
  const selected = candidates.length ? Math.min(index, candidates.length - 1) : -1;

  function fetchAgents() {
    if (reading.current) return;
    reading.current = true;
    // A list already shown stays while a later read refreshes it.
    if (load.kind !== "ready") setLoad({ kind: "loading" });
    void loadMentionAgents(cfg, {
      sessions: async () => records((await fetchStatus(cfg)).sessions),
      nodes: async () => records((await fetchHubNodes(cfg, { light: true })).nodes),
    }).then((agents) => {
      reading.current = false;
      setLoad(agents ? { kind: "ready", agents } : { kind: "failed" });
    });
  }

  function track(field: HTMLTextAreaElement) {
    const at = field.selectionStart === field.selectionEnd ? field.selectionStart : null;
    if (at !== cursor) setIndex(0);
    setCursor(at);
    // The agents are read the first time the list opens, and again a minute on.
    if (at !== null && openMention(field.value, at) && load.kind !== "loading") fetchAgents();
  }

  function pick(agent: MentionAgent | undefined) {
    if (!agent || !mention || cursor === null) return;
    const next = applyMention(text, mention, cursor, agent.alias);
    setCursor(next.cursor);
    apply(next.text, next.cursor);
  }

  function onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>): boolean {
    if (!open || e.nativeEvent.isComposing) return false;
    if (e.key === "Escape") {
      e.preventDefault();
      setClosedAt(`${cursor}\u0000${text}`);
      return true;
    }
    if (!candidates.length) return false;
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      setIndex((selected + (e.key === "ArrowDown" ? 1 : candidates.length - 1)) % candidates.length);
      return true;
    }
    if ((e.key === "Enter" || e.key === "Tab") && !e.shiftKey && !e.ctrlKey && !e.metaKey && !e.altKey) {
      e.preventDefault();
      pick(candidates[selected]);
      return true;
    }
    return false;
  }

  const muted = { fontSize: 12, color: c.textMuted, padding: "6px 8px" } as const;
  const element = open ? (
    <div role="listbox" data-testid="chat-mention-list" aria-label={t("chat.mention.agents")} style={{ position: "absolute", left: 12, right: 12, bottom: "100%", marginBottom: 4, zIndex: 5, background: c.card, border: `1px solid ${c.border}`, borderRadius: 10, padding: 4, maxHeight: 260, overflowY: "auto", boxShadow: "0 8px 24px rgba(0,0,0,0.12)" }}>
      <div style={{ display: "flex", justifyContent: "space-between", gap: 8, fontSize: 11, color: c.textMuted, padding: "4px 8px" }}>
        <span>{t("chat.mention.agents")}</span>
        {candidates.length ? <span data-testid="chat-mention-key-hint">{t("chat.mention.keyHint")}</span> : null}
      </div>
      {load.kind === "loading" || load.kind === "idle" ? (
        <div style={muted}>{t("chat.mention.loading")}</div>
      ) : load.kind === "failed" ? (
        <div style={{ ...muted, display: "flex", alignItems: "center", gap: 8 }}>
          {t("chat.mention.failed")}
          <button type="button" data-testid="chat-mention-retry" onMouseDown={(e) => e.preventDefault()} onClick={fetchAgents} style={{ border: `1px solid ${c.border}`, borderRadius: 6, background: c.card, color: c.text, font: "inherit", fontSize: 12, padding: "2px 8px", cursor: "pointer" }}>
            {t("chat.mention.retry")}
          </button>
        </div>
      ) : candidates.length === 0 ? (
        <div style={muted}>{t("chat.mention.empty")}</div>
      ) : (
        candidates.map((agent, i) => (
          <div
            key={agent.alias}
            role="option"
            aria-selected={i === selected}
            data-testid="chat-mention-item"
            data-alias={agent.alias}
            onMouseDown={(e) => {
              e.preventDefault();
              pick(agent);
            }}
            style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 8px", borderRadius: 6, cursor: "pointer", background: i === selected ? `color-mix(in srgb, ${c.accent} 10%, transparent)` : "transparent", color: c.text, fontSize: 13 }}
          >
            <span aria-hidden="true" style={{ width: 7, height: 7, borderRadius: "50%", flex: "none", background: agent.online ? c.running : c.rest }} />
            <strong style={{ fontWeight: 600 }}>@{agent.alias}</strong>
            {agent.label !== agent.alias ? <span style={{ color: c.textSecondary }}>{agent.label}</span> : null}
            {agent.description ? <span style={{ color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", minWidth: 0, flex: 1 }}>{agent.description}</span> : <span style={{ flex: 1 }} />}
            <span style={{ fontSize: 11, color: agent.online ? c.running : c.textMuted }}>{t(agent.online ? "chat.mention.online" : "chat.mention.offline")}</span>
          </div>
        ))
      )}
    </div>
  ) : null;

  return { track, onKeyDown, element };
}
