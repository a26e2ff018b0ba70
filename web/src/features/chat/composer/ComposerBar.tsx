// The chat's composer: its draft, the send keys, the slash menu, attached
// files, and the ways a message can leave it (a normal send into the outbox,
// a side question, an inject into the running turn, interrupt-then-send).
import { lazy, Suspense, useEffect, useRef, useState, type KeyboardEvent } from "react";
import "../interactions/texts";
import type { HubConfig } from "#/hub/config";
import { interruptTurn, steerInFlight } from "#/hub/nodeOps";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchStatus } from "#/hub/status";
import { sendKeyPref } from "#/features/shortcuts/store";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { ChatRow } from "../model/chatRow";
import type { OutboxAttachment } from "../outbox/entry";
import { isImeComposing, shouldSendOnEnter, composerShortcutHint } from "./sendKeys";
import { interruptThenConfirm } from "./interruptConfirm";
import { planComposerSend, type SendMode } from "./sendPlan";
import { moveSelection, slashCandidates, slashQuery, type NodeSkill } from "./slash";
import { useSlashSkills } from "./useSlashSkills";
import { steerExcerpt, steerThenConfirm } from "./steerConfirm";
import { NO_TURN, turnIsRunning, turnStateOf, type TurnState } from "./turn";
import { useComposerDraft } from "./useComposerDraft";
import { addPickedFiles, attachmentSendBlocker, DraftTray } from "../attachments/DraftTray";
import { conversationLocalNode } from "../attachments/localSend";
import { dragCarriesFiles, filesFromTransfer } from "../attachments/transfer";
import "../texts/chatLogic";
import { VoiceInputButton } from "#/features/voice/VoiceInputButton";
import { ComposerModelControl } from "#/features/nodeModel/ComposerModelControl";
import { useMentionMenu } from "../interactions/useMentionMenu";
import { useComposerHeight } from "../interactions/useComposerHeight";

// The call is rarely used: its code loads on the first render of the entry.
const CallEntry = lazy(() => import("#/features/voice/CallEntry").then((m) => ({ default: m.CallEntry })));

export interface ComposerMessage {
  content: string;
  attachments: OutboxAttachment[];
  files: File[];
  priority?: "normal" | "high";
}

// Beyond this many lines the composer offers its full editor.
const FULL_EDITOR_LINES = 3;

export interface ComposerBarProps {
  cfg: HubConfig;
  alias: string;
  draftKey: string;
  // The conversation's rows as shown now (inject and interrupt answers).
  rows: () => ChatRow[];
  // A normal send: the message goes into the outbox.
  onSend(message: ComposerMessage): void;
  // A side question with its question; absent where no side panel exists.
  onSideQuestion?(question: string, files: File[]): void;
  skills?: NodeSkill[];
  // Told when the composer becomes empty or gets text (the starter view's hints).
  onEmptyChange?(empty: boolean): void;
}

const TURN_POLL_MS = 5000;
const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));
const clock = () => Date.now();

async function turnOf(cfg: HubConfig, alias: string): Promise<TurnState> {
  const body = await fetchStatus(cfg);
  const session = (body.sessions ?? []).find((s) => s && typeof s === "object" && s.alias === alias);
  return turnStateOf(session as Record<string, unknown> | undefined);
}

export function ComposerBar({ cfg, alias, draftKey, rows, onSend, onSideQuestion, skills: givenSkills, onEmptyChange }: ComposerBarProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [text, setText] = useState("");
  const empty = text.trim() === "";
  useEffect(() => onEmptyChange?.(empty), [empty, onEmptyChange]);
  const [files, setFiles] = useState<File[]>([]);
  const [turn, setTurn] = useState<TurnState>(NO_TURN);
  const [note, setNote] = useState<{ key: string; text: string; busy: boolean } | null>(null);
  const [menuIndex, setMenuIndex] = useState(0);
  const [menuClosedFor, setMenuClosedFor] = useState<string | null>(null);
  // For the next send only: every send returns it to normal.
  const [priority, setPriority] = useState<"normal" | "high">("normal");
  const [fullEditor, setFullEditor] = useState(false);
  const injecting = useRef(false);
  const alive = useRef(true);
  const picker = useRef<HTMLInputElement>(null);
  const input = useRef<HTMLTextAreaElement>(null);
  const inputRow = useRef<HTMLDivElement>(null);
  const size = useComposerHeight(inputRow);
  const draft = useComposerDraft(draftKey, false, setText);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  usePoll(
    async () => {
      try {
        const next = await turnOf(cfg, alias);
        if (alive.current) setTurn(next);
      } catch {
        // The turn's state only offers the extra send paths.
      }
    },
    TURN_POLL_MS,
    [cfg.serverUrl, cfg.token, alias],
  );

  const nodeSkills = useSlashSkills(cfg, alias);
  const skills = givenSkills ?? nodeSkills.skills;
  const skillsStatus = givenSkills ? "ready" : nodeSkills.status;
  const query = menuClosedFor === text ? null : slashQuery(text);
  const candidates = query === null ? [] : slashCandidates(query, skills);
  const menuOpen = candidates.length > 0;
  const selected = menuOpen ? Math.min(menuIndex, candidates.length - 1) : -1;

  const edit = (next: string) => {
    if (!givenSkills && slashQuery(next) !== null) nodeSkills.load();
    setText(next);
    draft.setDraft(next);
    setMenuIndex(0);
  };

  const mentions = useMentionMenu(cfg, text, (next, at) => {
    edit(next);
    requestAnimationFrame(() => input.current?.setSelectionRange(at, at));
  });

  const show = (textKey: string, params?: Record<string, string>, busy = false) => setNote({ key: textKey, text: t(textKey, params), busy });

  function clearComposer(sent: string) {
    const accepted = draft.holdForSend(sent);
    setText("");
    draft.setDraft("");
    setFiles([]);
    return accepted;
  }

  function sendNormally(content: string, sent: string) {
    const blocked = attachmentSendBlocker(cfg, files, conversationLocalNode(cfg, alias) !== null);
    if (blocked) return setNote({ key: "chat.attach.blocked", text: blocked, busy: false });
    const attachments: OutboxAttachment[] = files.map((f) => ({ fileName: f.name, mimeType: f.type, fileSize: f.size }));
    const accepted = clearComposer(sent);
    onSend({ content, attachments, files, priority });
    setPriority("normal");
    setFullEditor(false);
    accepted();
  }

  async function inject(message: string, sent: string) {
    injecting.current = true;
    show("chat.inject.waiting", undefined, true);
    try {
      const outcome = await steerThenConfirm({
        steer: async () => {
          const reply = await steerInFlight(cfg, alias, message);
          return reply.ok ? { ok: true as const } : { ok: false as const, error: reply.error };
        },
        rows,
        alias,
        now: clock,
        sleep,
      });
      if (!alive.current) return;
      if (outcome.kind === "delivered") {
        clearComposer(sent)();
        show("chat.inject.deliveredExcerpt", { text: steerExcerpt(message) });
      } else if (outcome.kind === "missed") show("chat.inject.missed");
      else if (outcome.kind === "unconfirmed") show("chat.inject.unconfirmed");
      else show("chat.inject.failed", { message: outcome.kind === "failed" ? outcome.reason : outcome.error });
    } finally {
      injecting.current = false;
    }
  }

  async function interruptThenSend(content: string, sent: string) {
    show("chat.steer.interrupting", undefined, true);
    const { verdict, error } = await interruptThenConfirm({
      interrupt: () => interruptTurn(cfg, alias),
      readStatus: async () => (await turnOf(cfg, alias)).status,
      rows,
      onReplyAcked: () => alive.current && show("chat.steer.waitingExit", undefined, true),
      now: clock,
      sleep,
    });
    if (!alive.current) return;
    if (verdict === "confirmed") {
      show("chat.steer.interrupted");
      sendNormally(content, sent);
    } else if (verdict === "unsupported") show("chat.steer.unsupported");
    else if (verdict === "failed") show("chat.steer.failed", { message: error ?? "" });
    else show("chat.steer.unconfirmed");
  }

  function submit(mode: SendMode) {
    const plan = planComposerSend({ text, attachmentNames: files.map((f) => f.name), mode, turn, injecting: injecting.current });
    switch (plan.kind) {
      case "nothing":
        return;
      case "sideQuestionEmpty":
        return setNote({ key: "chat.btwQuestion", text: t("chat.btwQuestion") + " · " + t("chat.btwExample"), busy: false });
      case "sideQuestion":
        if (!onSideQuestion) return;
        clearComposer(text)();
        return onSideQuestion(plan.question, files);
      case "refused":
        return show(plan.key);
      case "inject":
        return void inject(plan.text, text);
      case "interruptThenSend":
        return void interruptThenSend(plan.content, text);
      case "send":
        setNote(null);
        return sendNormally(plan.content, text);
    }
  }

  function pick(index: number) {
    const candidate = candidates[index];
    if (candidate) edit(text.replace(/^(\s*)\S*/, "$1" + candidate.insert));
  }

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (!menuOpen && mentions.onKeyDown(e)) return;
    const key = { key: e.key, ctrlKey: e.ctrlKey, metaKey: e.metaKey, shiftKey: e.shiftKey, isComposing: e.nativeEvent.isComposing, keyCode: e.keyCode };
    if (menuOpen && !isImeComposing(key)) {
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        setMenuIndex(moveSelection(selected, e.key === "ArrowDown" ? 1 : -1, candidates.length));
        return;
      }
      if ((e.key === "Enter" || e.key === "Tab") && !e.shiftKey && !e.ctrlKey && !e.metaKey) {
        e.preventDefault();
        pick(selected);
        return;
      }
      if (e.key === "Escape") {
        e.preventDefault();
        setMenuClosedFor(text);
        return;
      }
    }
    if (!shouldSendOnEnter(key, sendKeyPref())) return;
    e.preventDefault();
    submit("normal");
  };

  const addFiles = (picked: File[]) => {
    if (!picked.length) return;
    const added = addPickedFiles(files, picked);
    setFiles(added.next);
    if (added.notice) setNote({ key: "chat.attach.limit", text: added.notice, busy: false });
  };

  const running = turnIsRunning(turn);
  const small = { border: `1px solid ${c.border}`, background: c.card, color: c.text, borderRadius: 8, padding: "4px 10px", font: "inherit", fontSize: 12, cursor: "pointer" } as const;

  return (
    <div
      data-testid="chat-composer-bar"
      onDragOver={(e) => dragCarriesFiles(e.dataTransfer.types) && e.preventDefault()}
      onDrop={(e) => {
        if (!dragCarriesFiles(e.dataTransfer.types)) return;
        e.preventDefault();
        addFiles(filesFromTransfer(e.dataTransfer));
      }}
      style={{ position: "relative", borderTop: `1px solid ${c.border}`, padding: 12, display: "flex", flexDirection: "column", gap: 6 }}>
      {size.handle}
      {menuOpen ? null : mentions.element}
      {menuOpen ? (
        <div role="listbox" data-testid="chat-slash-menu" style={{ position: "absolute", left: 12, right: 12, bottom: "100%", marginBottom: 4, background: c.card, border: `1px solid ${c.border}`, borderRadius: 8, padding: 4, maxHeight: 240, overflowY: "auto" }}>
          {(["commands", "skills"] as const).map((group) =>
            candidates.some((x) => x.group === group) || (group === "skills" && skillsStatus !== "ready" && skillsStatus !== "idle") ? (
              <div key={group}>
                <div style={{ fontSize: 11, color: c.textMuted, padding: "4px 8px" }}>{t(group === "commands" ? "chat.slash.commands" : "chat.slash.skills")}</div>
                {group === "skills" && skillsStatus !== "ready" ? (
                  <div data-testid="chat-slash-skills-status" data-status={skillsStatus} style={{ fontSize: 12, color: skillsStatus === "failed" ? c.failed : c.textMuted, padding: "2px 8px 6px" }}>
                    {t(`chat.slash.${skillsStatus}`)}
                  </div>
                ) : group === "skills" ? (
                  <div data-testid="chat-slash-skill-note" style={{ fontSize: 11.5, color: c.textMuted, padding: "0 8px 4px", lineHeight: 1.45 }}>
                    {t("chat.slash.skillNote")}
                  </div>
                ) : null}
                {candidates.map((x, i) =>
                  x.group === group ? (
                    <div
                      key={x.id}
                      role="option"
                      aria-selected={i === selected}
                      data-testid="chat-slash-item"
                      onMouseDown={(e) => {
                        e.preventDefault();
                        pick(i);
                      }}
                      style={{ display: "flex", gap: 8, padding: "6px 8px", borderRadius: 6, cursor: "pointer", background: i === selected ? c.bg : "transparent", color: c.text, fontSize: 13 }}
                    >
                      <strong>{x.label}</strong>
                      <span style={{ color: c.textMuted }}>{x.description}</span>
                    </div>
                  ) : null,
                )}
              </div>
            ) : null,
          )}
        </div>
      ) : null}
      {note ? (
        <div role="status" aria-live="polite" data-testid="chat-composer-note" data-key={note.key} data-busy={note.busy ? "1" : "0"} style={{ fontSize: 12, color: c.textMuted }}>
          {note.text}
        </div>
      ) : null}
      <DraftTray files={files} onChange={setFiles} />
      <div ref={inputRow} data-testid="chat-composer-input-row" style={{ display: "flex", gap: 8, ...(size.height !== null ? { height: size.height } : null) }}>
        <textarea
          data-testid="chat-composer"
          ref={input}
          value={text}
          onChange={(e) => {
            edit(e.target.value);
            mentions.track(e.target);
          }}
          onSelect={(e) => mentions.track(e.currentTarget)}
          onKeyDown={onKeyDown}
          onPaste={(e) => {
            const pasted = filesFromTransfer(e.clipboardData);
            if (!pasted.length) return;
            // Files copied in a file manager also carry their paths as text:
            // the files are what was meant.
            e.preventDefault();
            addFiles(pasted);
          }}
          rows={2}
          style={{ flex: 1, resize: "none", padding: 8, borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, font: "inherit", fontSize: 14 }}
        />
        <div style={{ display: "flex", flexDirection: "column", justifyContent: "flex-end", gap: 4 }}>
          {/* A dragged-high composer keeps its send button at its usual size, at the bottom. */}
          <button type="button" data-testid="chat-send" onClick={() => submit("normal")} disabled={!text.trim() && !files.length} style={{ flex: size.height !== null ? "0 0 58px" : 1, padding: "0 16px", borderRadius: 8, border: "none", background: c.accent, color: "#ffffff", font: "inherit", cursor: "pointer" }}>
            {t("chat.send")}
          </button>
        </div>
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <input ref={picker} type="file" multiple hidden data-testid="chat-file-input" onChange={(e) => {
          addFiles(Array.from(e.target.files ?? []));
          e.target.value = "";
        }} />
        <button type="button" data-testid="chat-attach" onClick={() => picker.current?.click()} style={small}>
          {t("chat.plus.file")}
        </button>
        <VoiceInputButton cfg={cfg} textarea={input} value={text} onChange={edit} />
        <Suspense fallback={null}>
          <CallEntry cfg={cfg} alias={alias} onToDraft={edit} />
        </Suspense>
        <ComposerModelControl cfg={cfg} alias={alias} />
        {running && turn.steer ? (
          <button type="button" data-testid="chat-inject" title={t("chat.inject.actionHint")} onClick={() => submit("inject")} disabled={!text.trim()} style={small}>
            {t("chat.inject.action")}
          </button>
        ) : null}
        {running && turn.interrupt ? (
          <button type="button" data-testid="chat-interrupt-send" title={t("chat.steer.actionHint")} onClick={() => submit("interrupt")} disabled={!text.trim()} style={small}>
            {t("chat.steer.action")}
          </button>
        ) : null}
        {text.trim() || files.length ? (
          <button
            type="button"
            data-testid="chat-priority"
            aria-pressed={priority === "high"}
            title={t(priority === "high" ? "chat.cancelPriority" : "chat.setPriority")}
            onClick={() => setPriority((p) => (p === "high" ? "normal" : "high"))}
            style={priority === "high" ? { ...small, borderColor: c.accent, color: c.accent, fontWeight: 600 } : small}
          >
            {t("chat.priority")}
          </button>
        ) : null}
        {text.split("\n").length > FULL_EDITOR_LINES ? (
          <button type="button" data-testid="chat-composer-expand" onClick={() => setFullEditor(true)} style={small}>
            {t("chat.fullEditor")}
          </button>
        ) : null}
        <span style={{ marginLeft: "auto", fontSize: 11, color: c.textMuted }}>{composerShortcutHint(sendKeyPref(), false)}</span>
      </div>
      {fullEditor ? (
        <FullEditor
          text={text}
          onEdit={edit}
          onKeyDown={onKeyDown}
          onClose={() => {
            setFullEditor(false);
            input.current?.focus();
          }}
          onSend={() => submit("normal")}
        />
      ) : null}
    </div>
  );
}

// The composer's text over the whole window for a long message: the same
// draft, closed by its button, Escape or a send.
function FullEditor({ text, onEdit, onKeyDown, onClose, onSend }: { text: string; onEdit(next: string): void; onKeyDown(e: KeyboardEvent<HTMLTextAreaElement>): void; onClose(): void; onSend(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    area.current?.focus();
    const key = (e: globalThis.KeyboardEvent) => {
      if (e.key !== "Escape" || e.isComposing) return;
      e.stopPropagation();
      onClose();
    };
    document.addEventListener("keydown", key, true);
    return () => document.removeEventListener("keydown", key, true);
  }, [onClose]);
  const button = { border: `1px solid ${c.border}`, background: c.card, color: c.text, borderRadius: 8, padding: "5px 14px", font: "inherit", fontSize: 13, cursor: "pointer" } as const;
  return (
    <div data-testid="chat-full-editor-backdrop" style={{ position: "fixed", inset: 0, zIndex: 44, background: "rgba(0,0,0,0.32)", display: "grid", placeItems: "center", padding: 24 }}>
      <div role="dialog" aria-modal="true" aria-label={t("chat.fullEditor")} data-testid="chat-full-editor" style={{ width: "min(880px, 100%)", height: "100%", maxHeight: 720, boxSizing: "border-box", display: "flex", flexDirection: "column", gap: 10, padding: 16, borderRadius: 14, background: c.card, color: c.text, border: `1px solid ${c.border}`, boxShadow: "0 18px 48px rgba(0,0,0,0.24)" }}>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <span style={{ flex: 1, fontSize: 14, fontWeight: 600 }}>{t("chat.fullEditor")}</span>
          <button type="button" data-testid="chat-full-editor-collapse" onClick={onClose} style={button}>
            {t("chat.editor.collapse")}
          </button>
        </div>
        <textarea
          ref={area}
          data-testid="chat-full-editor-input"
          value={text}
          onChange={(e) => onEdit(e.target.value)}
          onKeyDown={onKeyDown}
          style={{ flex: 1, minHeight: 0, resize: "none", padding: 12, borderRadius: 10, border: `1px solid ${c.border}`, background: c.bg, color: c.text, font: "inherit", fontSize: 15, lineHeight: 1.6 }}
        />
        <div style={{ display: "flex", justifyContent: "flex-end" }}>
          <button type="button" data-testid="chat-full-editor-send" disabled={!text.trim()} onClick={onSend} style={{ ...button, border: "none", background: c.accent, color: "#ffffff" }}>
            {t("chat.send")}
          </button>
        </div>
      </div>
    </div>
  );
}
