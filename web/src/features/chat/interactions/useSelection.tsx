// Selection mode of a conversation and its bar: forward or delete the
// chosen rows; Escape leaves the mode. Deleted rows leave this view only and
// stay away for the rest of the page's life.
import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ChatRow } from "../model/chatRow";
import type { ForwardMessage } from "../forward/runForward";
import { chatRowView } from "../list/rowView";
import { idsToHide, NO_SELECTION, selectableKey, selectedInOrder, startSelection, toggleSelection, type Selection } from "./selection";
import { selectionBarActions } from "./menu";
import "./texts";

const deletedByConversation = new Map<string, ReadonlySet<string>>();
const NONE: ReadonlySet<string> = new Set();

export function useSelection(conversation: string) {
  const [selection, setSelection] = useState<Selection>(NO_SELECTION);
  const [hidden, setHidden] = useState<ReadonlySet<string>>(() => deletedByConversation.get(conversation) ?? NONE);
  const on = selection.on;

  useEffect(() => {
    if (!on) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      setSelection(NO_SELECTION);
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [on]);

  const remove = useCallback(
    (rows: readonly ChatRow[], keys: readonly string[]) => {
      const next = new Set([...(deletedByConversation.get(conversation) ?? NONE), ...idsToHide(rows, keys)]);
      deletedByConversation.set(conversation, next);
      setHidden(next);
    },
    [conversation],
  );
  const toggle = useCallback((row: ChatRow) => {
    const key = selectableKey(row);
    if (key) setSelection((s) => toggleSelection(s, key));
  }, []);
  const keys = useMemo(() => new Set(selection.keys), [selection.keys]);
  return {
    selection,
    keys,
    hidden,
    start: (row: ChatRow) => setSelection(startSelection(selectableKey(row))),
    toggle,
    leave: () => setSelection(NO_SELECTION),
    remove,
  };
}

// The chosen rows forwarded as one message, oldest first.
export function selectionForwardMessage(rows: readonly ChatRow[], keys: readonly string[], alias: string, userName: string): ForwardMessage {
  const texts = selectedInOrder(rows, keys)
    .map((row) => {
      const view = chatRowView(row, alias, userName);
      return (view.answer || view.question || "").trim();
    })
    .filter(Boolean);
  return { text: texts.join("\n\n"), isReply: false };
}

export function SelectionBar({ count, onForward, onDelete, onCancel }: { count: number; onForward(): void; onDelete(): void; onCancel(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const actions = selectionBarActions(count) as readonly string[];
  const button = (testId: string, label: string, onPress: () => void, tone: "plain" | "danger", enabled: boolean) => (
    <button
      type="button"
      data-testid={testId}
      disabled={!enabled}
      onClick={onPress}
      style={{
        padding: "7px 16px",
        borderRadius: 8,
        border: `1px solid ${tone === "danger" ? c.failed : c.border}`,
        background: tone === "danger" ? `color-mix(in srgb, ${c.failed} 10%, transparent)` : c.card,
        color: tone === "danger" ? c.failed : c.text,
        font: "inherit",
        fontSize: 13,
        cursor: enabled ? "pointer" : "default",
        opacity: enabled ? 1 : 0.5,
      }}
    >
      {label}
    </button>
  );
  return (
    <div data-testid="chat-selection-bar" role="toolbar" style={{ display: "flex", alignItems: "center", gap: 10, padding: "12px 16px", borderTop: `1px solid ${c.border}`, background: c.bg }}>
      {button("chat-selection-cancel", t("chat.selection.cancel"), onCancel, "plain", true)}
      <span style={{ flex: 1 }} />
      {button("chat-selection-forward", t("chat.selection.forward", { n: count }), onForward, "plain", actions.includes("forward"))}
      {button("chat-selection-delete", t("chat.selection.delete", { n: count }), onDelete, "danger", actions.includes("delete"))}
    </div>
  );
}
