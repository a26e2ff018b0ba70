// The conversation's message menu and what its items do: copy, quote into
// the draft, recall on the Hub, forward; a recalled message taken back into
// the composer without its quote line.
import { useCallback, useState, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { recallTask } from "#/hub/tasks";
import { t } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { draftTextFor, putDraftText } from "../composer/useComposerDraft";
import type { ForwardMessage } from "../forward/runForward";
import { chatRowView } from "../list/rowView";
import type { ChatRow } from "../model/chatRow";
import { COPIED_TOAST_MS, copyTextOf, SCREEN_NOTICE_MS } from "./copy";
import { messageMenuGroups, type MessageMenuKey } from "./menu";
import { MessageMenu } from "./MessageMenu";
import { ReadingView } from "./ReadingView";
import { applyQuote, buildQuote } from "./quote";
import { recallEligibility, reeditContentOf } from "./recall";
import { selectableKey } from "./selection";
import "./texts";

// Items this screen carries out; selection and deletion where the screen offers them.
const OFFERED = new Set<MessageMenuKey>(["copy", "quote", "recall", "forward", "expand"]);
const SELECTION_ITEMS = new Set<MessageMenuKey>(["multiSelect", "delete"]);

export interface MessageMenuHost {
  onMenu(row: ChatRow, x: number, y: number): void;
  onReedit(row: ChatRow): void;
  // Puts a text into the composer from outside it (the starter's examples).
  fillDraft(text: string): void;
  // Changes whenever the draft was written from outside: the composer's key.
  composerSeq: number;
  element: ReactNode;
}

export interface SelectionHost {
  selecting: boolean;
  onMultiSelect(row: ChatRow): void;
  onDelete(row: ChatRow): void;
}

export function useMessageMenu(o: { cfg: HubConfig; alias: string; userName: string; draftKey: string; onForward(m: ForwardMessage): void; refresh(): void; selection?: SelectionHost }): MessageMenuHost {
  const [open, setOpen] = useState<{ row: ChatRow; x: number; y: number } | null>(null);
  const [composerSeq, setComposerSeq] = useState(0);
  const [toast, setToast] = useState<string | null>(null);
  const [reading, setReading] = useState<{ text: string; author: string } | null>(null);
  const closeReading = useCallback(() => setReading(null), []);
  const { cfg, alias, userName, draftKey, onForward, refresh, selection } = o;

  const flash = (text: string, ms: number) => {
    setToast(text);
    setTimeout(() => setToast((now) => (now === text ? null : now)), ms);
  };

  const onMenu = useCallback((row: ChatRow, x: number, y: number) => setOpen({ row, x, y }), []);
  const onReedit = useCallback(
    (row: ChatRow) => {
      putDraftText(draftKey, reeditContentOf(row));
      setComposerSeq((n) => n + 1);
    },
    [draftKey],
  );

  const fillDraft = useCallback(
    (text: string) => {
      putDraftText(draftKey, text);
      setComposerSeq((n) => n + 1);
    },
    [draftKey],
  );

  let element: ReactNode = null;
  if (open) {
    const view = chatRowView(open.row, alias, userName);
    const own = view.kind === "own";
    const text = (view.answer || view.question || "").trim();
    const canRecall = recallEligibility(open.row, own, false).ok;
    const selectable = Boolean(selection && selectableKey(open.row));
    const groups = messageMenuGroups({ hasText: Boolean(text), hasSelection: false, canRecall, selecting: selection?.selecting ?? false, canForward: true })
      .map((g) => g.filter((k) => OFFERED.has(k) || (selectable && SELECTION_ITEMS.has(k))))
      .filter((g) => g.length > 0);
    const pick = async (key: MessageMenuKey) => {
      const row = open.row;
      setOpen(null);
      if (key === "copy") {
        await navigator.clipboard.writeText(copyTextOf(text)).then(
          () => flash(t("chat.menu.copied"), COPIED_TOAST_MS),
          () => {},
        );
      } else if (key === "quote") {
        putDraftText(draftKey, applyQuote(draftTextFor(draftKey), buildQuote(copyTextOf(text), 40, view.answer ? alias : userName)));
        setComposerSeq((n) => n + 1);
      } else if (key === "recall" && row.task_id) {
        const result = await recallTask(cfg, row.task_id);
        if (result.ok) refresh();
        else flash(t(result.reason === "already_terminal" ? "chat.recall.alreadyTerminal" : result.reason === "unsupported" ? "chat.recall.unsupported" : "chat.recall.failed"), SCREEN_NOTICE_MS);
      } else if (key === "forward") onForward({ text, isReply: Boolean(view.answer) });
      else if (key === "expand") setReading({ text: copyTextOf(text), author: view.answer ? alias : view.author || userName });
      else if (key === "multiSelect") selection?.onMultiSelect(row);
      else if (key === "delete") selection?.onDelete(row);
    };
    element = groups.length ? <MessageMenu groups={groups} x={open.x} y={open.y} onPick={(k) => void pick(k)} onClose={() => setOpen(null)} /> : null;
  }
  const c = theme.colors;
  return {
    onMenu,
    onReedit,
    fillDraft,
    composerSeq,
    element: (
      <>
        {element}
        {reading ? <ReadingView text={reading.text} author={reading.author} onClose={closeReading} /> : null}
        {toast ? (
          <div role="status" data-testid="chat-menu-toast" style={{ position: "absolute", left: "50%", bottom: 96, transform: "translateX(-50%)", padding: "6px 14px", borderRadius: 8, background: c.text, color: c.bg, fontSize: 12, zIndex: 30, pointerEvents: "none" }}>
            {toast}
          </div>
        ) : null}
      </>
    ),
  };
}
