// Finding words in the conversation. With no hit among the loaded rows,
// older pages are read one after another, at most five per query.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { chatRowView } from "../list/rowView";
import { itemKey, type ChatRow } from "../model/chatRow";
import { FIND_HIGHLIGHT_MS, matchCountLabel, normalizeQuery, searchItems, shouldLoadOlderForSearch, spendOlderBudget, stepHit, type OlderBudget } from "./find";
import "./texts";

export interface FindBarProps {
  rows: readonly ChatRow[];
  alias: string;
  userName: string;
  hasOlder: boolean;
  loadingOlder: boolean;
  loadOlder(): void;
  onClose(): void;
}

export function FindBar({ rows, alias, userName, hasOlder, loadingOlder, loadOlder, onClose }: FindBarProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [query, setQuery] = useState("");
  const [index, setIndex] = useState(0);
  const budget = useRef<OlderBudget>({ query: "", used: 0 });
  const words = useMemo(() => normalizeQuery(query), [query]);
  const norm = words.join(" ");
  // Newest first, as the hits are stepped through.
  const hits = useMemo(() => {
    const items = rows.map((row, i) => {
      const view = chatRowView(row, alias, userName);
      return { key: itemKey(row, i), text: [view.question, view.answer].filter(Boolean).join("\n") };
    });
    return searchItems(items.reverse(), words);
  }, [rows, alias, userName, words]);

  useEffect(() => {
    if (!shouldLoadOlderForSearch(hits.length, hasOlder, loadingOlder, budget.current, norm)) return;
    budget.current = spendOlderBudget(budget.current, norm);
    loadOlder();
  }, [hits.length, hasOlder, loadingOlder, norm, loadOlder]);

  const current = hits.length ? Math.min(index, hits.length - 1) : -1;
  const hit = current >= 0 ? hits[current] : null;
  useEffect(() => {
    if (!hit) return;
    const el = document.querySelector(`[data-testid="chat-row"][data-key="${CSS.escape(hit.key)}"]`);
    if (!(el instanceof HTMLElement)) return;
    el.scrollIntoView({ block: "center" });
    el.dataset.findHit = "1";
    const timer = setTimeout(() => delete el.dataset.findHit, FIND_HIGHLIGHT_MS);
    return () => {
      clearTimeout(timer);
      delete el.dataset.findHit;
    };
  }, [hit]);

  const button = { border: `1px solid ${c.border}`, background: "transparent", color: c.text, borderRadius: 6, padding: "3px 8px", fontSize: 12, cursor: "pointer", fontFamily: UI_FONT_FAMILY } as const;
  return (
    <div data-testid="chat-find" style={{ display: "flex", flexDirection: "column", gap: 6, padding: "8px 16px", borderBottom: `1px solid ${c.border}`, background: c.card, fontFamily: UI_FONT_FAMILY }}>
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <input
          autoFocus
          data-testid="chat-find-input"
          value={query}
          placeholder={t("chat.searchInput")}
          onChange={(e) => {
            setQuery(e.target.value);
            setIndex(0);
          }}
          onKeyDown={(e) => {
            if (e.key === "Escape") onClose();
            if (e.key === "Enter") setIndex((i) => stepHit(i, hits.length, e.shiftKey ? "newer" : "older"));
          }}
          style={{ flex: 1, minWidth: 0, border: `1px solid ${c.border}`, borderRadius: 7, padding: "5px 9px", fontSize: 13, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY }}
        />
        <span data-testid="chat-find-count" style={{ fontSize: 12, color: c.textSecondary, minWidth: 36, textAlign: "right" }}>
          {norm ? (hits.length ? matchCountLabel(current, hits.length) : t("chat.find.count0")) : ""}
        </span>
        <button type="button" data-testid="chat-find-older" disabled={hits.length < 2} onClick={() => setIndex((i) => stepHit(i, hits.length, "older"))} style={button}>
          {t("chat.find.older")}
        </button>
        <button type="button" data-testid="chat-find-newer" disabled={hits.length < 2} onClick={() => setIndex((i) => stepHit(i, hits.length, "newer"))} style={button}>
          {t("chat.find.newer")}
        </button>
        <button type="button" data-testid="chat-find-close" aria-label={t("chat.find.close")} onClick={onClose} style={{ ...button, border: "none" }}>
          ×
        </button>
      </div>
      {hit ? (
        <div data-testid="chat-find-snippet" style={{ fontSize: 12, color: c.textSecondary, whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>
          {hit.snippet}
        </div>
      ) : norm && loadingOlder ? (
        <div style={{ fontSize: 12, color: c.textMuted }}>{t("chat.find.loadingOlder")}</div>
      ) : null}
    </div>
  );
}

export function FindToggle({ open, onToggle }: { open: boolean; onToggle(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Text on the accent: the dark schemes' accents are light.
  const onAccent = theme.themeMode() === "dark" ? c.bg : "#fff";
  return (
    <button
      type="button"
      data-testid="chat-find-open"
      aria-pressed={open}
      onClick={onToggle}
      style={{ border: `1px solid ${open ? c.accent : c.border}`, background: open ? c.accent : "transparent", color: open ? onAccent : c.textSecondary, borderRadius: 7, padding: "3px 10px", fontSize: 12, fontWeight: 500, cursor: "pointer", fontFamily: UI_FONT_FAMILY }}
    >
      {t("chat.search")}
    </button>
  );
}
