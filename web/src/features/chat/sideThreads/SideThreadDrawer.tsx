// The side-question drawer: checks that the Hub and the node can fork the
// conversation exactly, creates side threads, follows them and offers their
// actions. Nothing here ever becomes an ordinary message.
import { useEffect, useMemo, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { createSideThreadClient, SideThreadApiError, subscribeSideThreadUpdates, type Capability } from "#/hub/sideThreads";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { MarkdownText } from "../markdown/MarkdownText";
import type { ChatRow } from "../model/chatRow";
import { availableActions, clearSideThreadAction, markSideThreadAction, markSideThreadReconciling, mergeSideThreadRecords, upsertSideThreadCard, upsertSideThreadRecord } from "./merge";
import type { CardAction, SideThreadCard } from "./records";
import { conversationBoundary, createSideThreadRequestKey, createSideThreadScopeGate, sideThreadScopeText } from "./scope";
import "./texts";

export interface SideQuestionAsk {
  question: string;
  seq: number;
}

export interface SideThreadDrawerProps {
  cfg: HubConfig;
  alias: string;
  networkId: string;
  rows: readonly ChatRow[];
  ask: SideQuestionAsk | null;
  onClose(): void;
  onBroughtBack(): void;
}

type Phase = { kind: "noBoundary" } | { kind: "checking" } | { kind: "ready"; cap: Capability } | { kind: "blocked"; title: string; body: string };

const DRAWER_WIDTH = 380;

// A new scope (conversation point) starts the drawer's state afresh.
export function SideThreadDrawer(props: SideThreadDrawerProps) {
  const { cfg, alias, networkId, rows } = props;
  const found = conversationBoundary(rows);
  const scope = found
    ? sideThreadScopeText({ profileId: cfg.profileId ?? "", serverUrl: cfg.serverUrl, networkId, alias, sourceThreadId: found.sourceThreadId, boundaryKind: found.boundary.kind, turnId: found.boundary.turnId })
    : null;
  return <DrawerForScope key={scope ?? "none"} {...props} scope={scope} boundary={found} />;
}

function DrawerForScope({ cfg, alias, networkId, ask, onClose, onBroughtBack, scope, boundary }: SideThreadDrawerProps & { scope: string | null; boundary: ReturnType<typeof conversationBoundary> }) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Text on the accent: the dark schemes' accents are light.
  const onAccent = theme.themeMode() === "dark" ? c.bg : "#fff";
  const client = useMemo(() => createSideThreadClient({ cfg, networkId }), [cfg, networkId]);
  const gate = useMemo(() => createSideThreadScopeGate(), []);
  const [phase, setPhase] = useState<Phase>(boundary ? { kind: "checking" } : { kind: "noBoundary" });
  const [cards, setCards] = useState<SideThreadCard[]>([]);
  const [draft, setDraft] = useState("");
  const [note, setNote] = useState<string | null>(null);
  const handled = useRef(0);

  const blockedFor = (error: unknown): Phase => {
    const code = error instanceof SideThreadApiError ? error.code : "";
    const message = error instanceof Error && error.message && !error.message.startsWith("SIDE_THREAD_") ? error.message : "";
    if (code === "SIDE_THREAD_DISABLED") return { kind: "blocked", title: t("sideThread.disabledTitle"), body: t("sideThread.disabledErrorBody") };
    if (code === "SIDE_THREAD_UNSUPPORTED") return { kind: "blocked", title: t("sideThread.unsupportedTitle"), body: message || t("sideThread.unsupportedErrorBody") };
    if (code === "SIDE_THREAD_PROTOCOL_ERROR") return { kind: "blocked", title: t("sideThread.protocolTitle"), body: t("sideThread.protocolBody") };
    return { kind: "blocked", title: t("sideThread.checkFailed"), body: message || t("sideThread.checkFailed") };
  };

  // A new scope starts the drawer over: capability first.
  useEffect(() => {
    if (!scope || !boundary) return;
    gate.setScope(scope);
    const ticket = gate.begin("capability");
    client.capability(alias, boundary).then(
      (cap) => {
        if (!gate.current(ticket, "capability")) return;
        if (!cap.enabled) setPhase({ kind: "blocked", title: t("sideThread.disabledTitle"), body: cap.reason || t("sideThread.disabledBody") });
        else if (!cap.supported || cap.mode !== "native-exact-fork" || !cap.context) setPhase({ kind: "blocked", title: t("sideThread.unsupportedTitle"), body: cap.reason || t("sideThread.unsupportedBody") });
        else setPhase({ kind: "ready", cap });
      },
      (error) => {
        if (gate.current(ticket, "capability")) setPhase(blockedFor(error));
      },
    );
    return () => gate.close();
    // The texts follow the language at the time of the answer.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, client, gate, alias]);

  const ready = phase.kind === "ready" ? phase.cap : null;
  const nodeId = ready?.context?.nodeId;

  // Following: the list again 2.5 s after each answer while ready.
  useEffect(() => {
    if (!ready || !boundary || !scope) return;
    const where = { sourceThreadId: boundary.sourceThreadId, turnId: boundary.boundary.turnId };
    const ticket = { scope, seq: -1 };
    return subscribeSideThreadUpdates(
      client,
      alias,
      (records) => {
        if (!gate.current({ ...ticket, seq: gate.begin("subscription").seq }, "subscription")) return;
        setCards((old) => mergeSideThreadRecords(old, records, where));
        setNote(null);
      },
      (error) => {
        if (error.code === "SIDE_THREAD_UNSUPPORTED") setPhase(blockedFor(error));
        else setNote(error.message && !error.message.startsWith("SIDE_THREAD_") ? error.message : t("sideThread.checkFailed"));
      },
      2500,
      nodeId,
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, scope, client, alias, nodeId]);

  async function create(question: string) {
    if (!question.trim()) return setNote(t("sideThread.emptyQuestion"));
    if (!ready?.context) return setNote(t("sideThread.notReady"));
    const ctx = ready.context;
    const requestKey = createSideThreadRequestKey("create");
    const now = Date.now();
    const pendingId = "pending:" + requestKey;
    setCards((old) =>
      upsertSideThreadCard(old, {
        id: pendingId,
        requestKey,
        question,
        attachments: [],
        state: "creating",
        sourceThreadId: ctx.sourceThreadId,
        boundaryTurnId: ctx.boundary.turnId,
        createdAt: now,
        updatedAt: now,
        broughtBack: false,
        bringingBack: false,
        actionRequestKeys: {},
      }),
    );
    const ticket = gate.begin("create:" + requestKey);
    try {
      const record = await client.create({ requestKey, networkId: ctx.networkId, nodeId: ctx.nodeId, sourceThreadId: ctx.sourceThreadId, boundary: ctx.boundary, question, attachments: [] });
      if (gate.current(ticket, "create:" + requestKey)) setCards((old) => upsertSideThreadRecord(old, record));
    } catch (error) {
      if (!gate.current(ticket, "create:" + requestKey)) return;
      const e = error instanceof SideThreadApiError ? error : null;
      if (e?.code === "SIDE_THREAD_AMBIGUOUS") setCards((old) => markSideThreadReconciling(old, pendingId, t("sideThread.createAmbiguous")));
      else if (e?.code === "SIDE_THREAD_UNSUPPORTED") setPhase(blockedFor(error));
      else {
        const message = error instanceof Error && error.message && !error.message.startsWith("SIDE_THREAD_") ? error.message : t("sideThread.createFailed");
        setCards((old) => old.map((card) => (card.id === pendingId ? { ...card, state: "failed", error: message } : card)));
      }
    }
  }

  // The waiting question goes once the drawer is ready.
  useEffect(() => {
    if (!ask || ask.seq === handled.current || phase.kind === "checking") return;
    if (phase.kind !== "ready") {
      handled.current = ask.seq;
      return;
    }
    handled.current = ask.seq;
    const question = ask.question;
    void Promise.resolve().then(() => create(question));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ask, phase]);

  async function runAction(card: SideThreadCard, action: CardAction) {
    const requestKey = card.actionRequestKeys[action] ?? createSideThreadRequestKey(action);
    setCards((old) => markSideThreadAction(old, card.id, action, requestKey));
    const lane = "action:" + card.id + ":" + action;
    const ticket = gate.begin(lane);
    try {
      if (action === "bring-back") {
        await client.bringBack(card.id, { requestKey, destinationThreadId: card.sourceThreadId, attemptId: card.latestAttemptId });
        onBroughtBack();
        try {
          const record = await client.get(card.id);
          if (gate.current(ticket, lane)) setCards((old) => clearSideThreadAction(upsertSideThreadRecord(old, record), card.id));
        } catch {
          if (gate.current(ticket, lane)) setCards((old) => old.map((x) => (x.id === card.id ? { ...x, bringingBack: true, note: t("sideThread.bringBackPending") } : x)));
        }
        return;
      }
      const record =
        action === "cancel"
          ? await client.cancel(card.id, requestKey)
          : action === "retry"
            ? await client.retry(card.id, requestKey, card.question, card.attachments)
            : await client.archive(card.id, requestKey);
      if (gate.current(ticket, lane)) setCards((old) => clearSideThreadAction(upsertSideThreadRecord(old, record), card.id));
    } catch (error) {
      if (!gate.current(ticket, lane)) return;
      if (error instanceof SideThreadApiError && error.code === "SIDE_THREAD_AMBIGUOUS") setCards((old) => markSideThreadReconciling(old, card.id, t("sideThread.actionAmbiguous")));
      else {
        const label = t("sideThread.action." + action);
        const message = error instanceof Error && error.message && !error.message.startsWith("SIDE_THREAD_") ? error.message : t("sideThread.actionFailed", { action: label });
        setCards((old) => clearSideThreadAction(old, card.id, message));
      }
    }
  }

  const stateColor = (state: SideThreadCard["state"]) =>
    state === "succeeded" ? c.running : state === "failed" ? c.failed : state === "reconciling" ? c.blocked : state === "running" || state === "creating" ? c.accent : c.textMuted;

  // Mounted inside the conversation header, so its own weight is set: the
  // header's bold would otherwise reach every answer.
  return (
    <aside
      data-testid="side-thread-drawer"
      data-phase={phase.kind}
      aria-label={t("sideThread.title")}
      style={{ position: "absolute", top: 0, right: 0, bottom: 0, width: DRAWER_WIDTH, maxWidth: "100%", zIndex: 20, display: "flex", flexDirection: "column", background: c.card, borderLeft: `1px solid ${c.border}`, boxShadow: "-8px 0 24px rgba(0,0,0,0.08)", fontFamily: UI_FONT_FAMILY, fontWeight: 400, color: c.text }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "14px 16px", borderBottom: `1px solid ${c.border}` }}>
        <div style={{ flex: 1, fontWeight: 600, fontSize: 15 }}>{t("sideThread.title")}</div>
        <button type="button" data-testid="side-thread-close" aria-label={t("sideThread.close")} onClick={onClose} style={{ border: "none", background: "transparent", color: c.textSecondary, cursor: "pointer", fontSize: 18, lineHeight: 1, padding: 4 }}>
          ×
        </button>
      </div>
      {ready ? (
        <div role="status" style={{ position: "absolute", width: 1, height: 1, overflow: "hidden", clip: "rect(0 0 0 0)" }}>
          {t("sideThread.opened")}
        </div>
      ) : null}
      <div style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: 16, display: "flex", flexDirection: "column", gap: 12 }}>
        {phase.kind === "noBoundary" || phase.kind === "blocked" ? (
          <div data-testid="side-thread-blocked" style={{ padding: 16, borderRadius: 10, background: c.bg, border: `1px solid ${c.border}` }}>
            <div style={{ fontWeight: 600, fontSize: 14, marginBottom: 6 }}>{phase.kind === "noBoundary" ? t("sideThread.noBoundaryTitle") : phase.title}</div>
            <div style={{ fontSize: 13, color: c.textSecondary, lineHeight: 1.5 }}>{phase.kind === "noBoundary" ? t("sideThread.noBoundaryBody") : phase.body}</div>
          </div>
        ) : null}
        {phase.kind === "checking" ? <div style={{ fontSize: 13, color: c.textSecondary }}>{t("sideThread.checking")}</div> : null}
        {phase.kind === "ready" && cards.length === 0 ? <div style={{ fontSize: 13, color: c.textSecondary, lineHeight: 1.5 }}>{t("sideThread.empty")}</div> : null}
        {cards.map((card) => (
          <div key={card.id} data-testid="side-thread-card" data-state={card.state} style={{ borderRadius: 10, border: `1px solid ${c.border}`, background: c.bg, padding: 12, display: "flex", flexDirection: "column", gap: 8 }}>
            <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
              <span data-testid="side-thread-state" style={{ fontSize: 12, fontWeight: 600, color: stateColor(card.state) }}>
                {t("sideThread.state." + card.state)}
              </span>
              {card.broughtBack ? <span style={{ fontSize: 12, color: c.textMuted }}>· {t("sideThread.broughtBack")}</span> : null}
            </div>
            <div data-testid="side-thread-question" style={{ fontSize: 14, fontWeight: 500, whiteSpace: "pre-wrap", overflowWrap: "anywhere" }}>
              {card.question}
            </div>
            {card.result ? (
              <div data-testid="side-thread-answer" style={{ fontSize: 14, lineHeight: 1.55, borderTop: `1px solid ${c.border}`, paddingTop: 8 }}>
                <MarkdownText contentWidth={DRAWER_WIDTH - 58}>{card.result}</MarkdownText>
              </div>
            ) : null}
            {card.error && card.state === "failed" ? <div style={{ fontSize: 13, color: c.failed, whiteSpace: "pre-wrap" }}>{card.error}</div> : null}
            {card.note ? (
              <div data-testid="side-thread-note" style={{ fontSize: 12, color: c.textSecondary, lineHeight: 1.5 }}>
                {card.note}
              </div>
            ) : null}
            {availableActions(card).length ? (
              <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
                {availableActions(card).map((action) => (
                  <button
                    key={action}
                    type="button"
                    data-testid={`side-thread-${action}`}
                    onClick={() => void runAction(card, action)}
                    style={{ border: `1px solid ${action === "bring-back" ? c.accent : c.border}`, background: action === "bring-back" ? c.accent : "transparent", color: action === "bring-back" ? onAccent : c.text, borderRadius: 7, padding: "4px 10px", fontSize: 12, cursor: "pointer", fontFamily: UI_FONT_FAMILY }}
                  >
                    {t("sideThread.action." + action)}
                  </button>
                ))}
              </div>
            ) : null}
          </div>
        ))}
        {note ? <div style={{ fontSize: 12, color: c.failed }}>{note}</div> : null}
      </div>
      {phase.kind === "ready" ? (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            const q = draft.trim();
            if (!q) return setNote(t("sideThread.emptyQuestion"));
            setDraft("");
            void create(q);
          }}
          style={{ display: "flex", gap: 8, padding: 12, borderTop: `1px solid ${c.border}` }}
        >
          <input
            data-testid="side-thread-input"
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            placeholder={t("sideThread.placeholder")}
            style={{ flex: 1, minWidth: 0, border: `1px solid ${c.border}`, borderRadius: 8, padding: "7px 10px", fontSize: 13, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY }}
          />
          <button type="submit" data-testid="side-thread-ask" style={{ border: "none", borderRadius: 8, padding: "7px 14px", background: c.accent, color: onAccent, fontSize: 13, cursor: "pointer", fontFamily: UI_FONT_FAMILY }}>
            {t("sideThread.ask")}
          </button>
        </form>
      ) : null}
    </aside>
  );
}
