// The steps of the agent's turn beside the conversation: a summary line,
// the newest steps (all of them once ended and unfolded), command output
// folded to its tail, and the stop control while the turn runs.
import { useEffect, useRef, useState, type CSSProperties } from "react";
import type { HubConfig } from "#/hub/config";
import { interruptTurn } from "#/hub/nodeOps";
import { fetchNodeStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { interruptLocalIpc, stopLocalIpc } from "#/local/ipc";
import { theme } from "#/platform/appearance/theme";
import { Spinner } from "#/features/shell/Spinner";
import { shownText } from "./display";
import { interruptThenConfirm } from "./interrupt";
import { describeProcessControlDegrade, localStopOp, stopButtonPresentation, type StopPhase, type StopRoute } from "./stop";
import { formatCompletedSummary, formatRunningSummary, formatStepDuration, processActivityRows, processQuietTime } from "./summary";
import { sliceStdoutTail } from "./textBounds";
import { STDOUT_COLLAPSED_TAIL_LINES, type ProcessStep, type ProcessTurn } from "./turn";
import type { LocalProcess } from "./useProcessTurn";

export interface ProcessTurnViewProps {
  cfg: HubConfig;
  alias: string;
  turn: ProcessTurn;
  route: StopRoute;
  local: LocalProcess;
  // A confirmed stop of a Hub turn, for the suppression window.
  onStopped(taskId: string): void;
  // A text key shown under the steps while the turn is slow to start.
  hint?: string | null;
}

const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

function useTicker(running: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return now;
}

export function StepIcon({ step }: { step: ProcessStep }) {
  const c = theme.colors;
  if (step.status === "running") return <Spinner size={12} />;
  const colour = step.status === "error" ? c.failed : c.running;
  return (
    <svg width="12" height="12" viewBox="0 0 24 24" fill="none" stroke={colour} strokeWidth="2.6" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      {step.status === "error" ? <path d="M6 6l12 12M18 6 6 18" /> : <path d="M4.5 12.5l5 5 10-11" />}
    </svg>
  );
}

export function StepRow({ step }: { step: ProcessStep }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [all, setAll] = useState(false);
  const output = step.kind === "stdout" && step.detail ? sliceStdoutTail(step.detail, STDOUT_COLLAPSED_TAIL_LINES) : null;
  const mono: CSSProperties = { margin: "4px 0 0 20px", padding: "6px 8px", borderRadius: 6, background: `color-mix(in srgb, ${c.text} 5%, transparent)`, fontFamily: "ui-monospace, SFMono-Regular, Menlo, monospace", fontSize: 11.5, lineHeight: 1.45, whiteSpace: "pre-wrap", wordBreak: "break-word", color: c.textSecondary, maxHeight: 220, overflow: "auto" };
  return (
    <div data-testid="chat-process-step" data-kind={step.kind} data-status={step.status} style={{ display: "flex", flexDirection: "column", minWidth: 0 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, minWidth: 0 }}>
        <span style={{ width: 12, height: 12, display: "inline-flex", flex: "none" }}>
          <StepIcon step={step} />
        </span>
        <span style={{ color: step.status === "error" ? c.failed : c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", minWidth: 0 }}>{shownText(step.label)}</span>
        {step.count && step.count > 1 ? <span style={{ color: c.textMuted }}>{t("chat.process.repeat", { n: step.count })}</span> : null}
        {step.status !== "running" && step.durationMs !== undefined && step.kind === "tool" ? (
          <span style={{ marginLeft: "auto", color: c.textMuted, fontVariantNumeric: "tabular-nums", flex: "none" }}>{formatStepDuration(step.durationMs)}</span>
        ) : null}
      </div>
      {step.kind === "thinking" && step.detail ? <div style={{ ...mono, fontFamily: "inherit", maxHeight: 96 }}>{step.detail}</div> : null}
      {output ? (
        <>
          <div style={mono}>{all ? step.detail : output.lines.join("\n")}</div>
          {output.total > STDOUT_COLLAPSED_TAIL_LINES ? (
            <button type="button" onClick={() => setAll((v) => !v)} style={{ alignSelf: "flex-start", marginLeft: 20, border: "none", background: "transparent", color: c.accent, font: "inherit", fontSize: 11.5, padding: "2px 0", cursor: "pointer" }}>
              {all ? t("chat.process.collapseOutput") : t("chat.process.expandOutput", { n: output.total })}
            </button>
          ) : null}
        </>
      ) : null}
    </div>
  );
}

export function ProcessTurnView({ cfg, alias, turn, route, local, onStopped, hint }: ProcessTurnViewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const running = turn.status === "running";
  const now = useTicker(running);
  const [phase, setPhase] = useState<StopPhase>("idle");
  const [note, setNote] = useState<string | null>(null);
  const [open, setOpen] = useState(false);
  const alive = useRef(true);
  useEffect(() => () => void (alive.current = false), []);

  async function stop() {
    if (phase === "sending" || phase === "waiting") return;
    setPhase("sending");
    setNote(null);
    if (route === "local" && local.nodeId && local.capabilities) {
      const call = localStopOp(local.capabilities) === "interrupt" ? interruptLocalIpc : stopLocalIpc;
      const reply = await call(cfg, local.nodeId, turn.taskId);
      if (!alive.current) return;
      if (reply.ok && reply.interrupted) {
        local.markInterrupted();
        setPhase("interrupted");
      } else {
        setPhase("failed");
        setNote(t(describeProcessControlDegrade(reply.ok ? reply.reason : reply.code)));
      }
      return;
    }
    setPhase("waiting");
    const { verdict, error } = await interruptThenConfirm({
      interrupt: () => interruptTurn(cfg, alias),
      readStatus: async () => {
        const body = await fetchNodeStatus(cfg, alias);
        const session = (body.sessions ?? []).find((s) => s.alias === alias);
        return typeof session?.status === "string" ? session.status : "";
      },
      sleep,
      now: Date.now,
    });
    if (!alive.current) return;
    if (verdict === "confirmed") {
      setPhase("interrupted");
      onStopped(turn.taskId);
    } else if (verdict === "unsupported") {
      setPhase("unsupported");
      setNote(t("chat.interrupt.unsupported"));
    } else {
      setPhase(verdict === "unconfirmed" ? "unconfirmed" : "failed");
      setNote(verdict === "unconfirmed" ? t("chat.interrupt.unconfirmed") : t("chat.interrupt.failed", { message: error ?? "" }));
    }
  }

  const steps = running || !open ? processActivityRows(turn) : turn.steps;
  const shownSteps = running ? steps : open ? steps : [];
  const summary = running ? formatRunningSummary(turn, now) : formatCompletedSummary(turn);
  const quiet = processQuietTime(turn, now);
  const button = stopButtonPresentation(phase);
  const showStop = running && route !== "none";
  return (
    <div
      data-testid="chat-process"
      data-status={turn.status}
      data-source={turn.source}
      data-task-id={turn.taskId}
      style={{ margin: "0 16px 8px", padding: "10px 12px", borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontSize: 12.5, display: "flex", flexDirection: "column", gap: 7 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, minWidth: 0 }}>
        {running ? <Spinner size={13} /> : <StepIcon step={{ id: "", kind: "stage", label: turn.headline, status: turn.status === "failed" ? "error" : "done", startedAtMs: 0 }} />}
        <button
          type="button"
          data-testid="chat-process-summary"
          onClick={() => !running && setOpen((v) => !v)}
          style={{ border: "none", background: "transparent", padding: 0, font: "inherit", fontWeight: 600, color: c.text, cursor: running ? "default" : "pointer", textAlign: "left", minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}
        >
          {shownText(summary)}
        </button>
        {turn.source === "local_ipc" ? <span style={{ flex: "none", padding: "0 6px", borderRadius: 6, fontSize: 11, lineHeight: "18px", color: c.textSecondary, background: `color-mix(in srgb, ${c.text} 6%, transparent)` }}>{t("chat.process.local")}</span> : null}
        {!running ? (
          <span style={{ marginLeft: "auto", color: c.textMuted, fontSize: 11.5, flex: "none" }}>{t(open ? "chat.progress.collapse" : "chat.progress.expand")}</span>
        ) : null}
        {showStop ? (
          <button
            type="button"
            data-testid="chat-process-stop"
            aria-label={t("chat.interrupt.a11y")}
            disabled={button.disabled}
            onClick={() => void stop()}
            style={{ marginLeft: "auto", flex: "none", display: "inline-flex", alignItems: "center", gap: 6, padding: "3px 10px", borderRadius: 7, border: `1px solid color-mix(in srgb, ${c.failed} 45%, ${c.border})`, background: "transparent", color: c.failed, font: "inherit", fontSize: 12, cursor: button.disabled ? "default" : "pointer", opacity: button.disabled ? 0.7 : 1 }}
          >
            <span aria-hidden style={{ width: 8, height: 8, borderRadius: 2, background: c.failed }} />
            {t(button.key)}
          </button>
        ) : null}
      </div>
      {shownSteps.length ? (
        <div data-testid="chat-process-steps" style={{ display: "flex", flexDirection: "column", gap: 6, paddingLeft: 2 }}>
          {shownSteps.map((step) => (
            <StepRow key={step.id} step={step} />
          ))}
        </div>
      ) : null}
      {running && turn.streamedText ? <div style={{ color: c.textSecondary, whiteSpace: "pre-wrap", wordBreak: "break-word", maxHeight: 72, overflow: "hidden" }}>{turn.streamedText.slice(-400)}</div> : null}
      {running && hint ? (
        <div data-testid="chat-process-hint" style={{ color: c.textMuted }}>
          {t(hint)}
        </div>
      ) : null}
      {quiet !== null ? <div style={{ color: c.textMuted }}>{t("chat.progress.quiet", { time: `${Math.floor(quiet / 1000)}s` })}</div> : null}
      {note ? (
        <div data-testid="chat-process-note" role="status" style={{ color: phase === "interrupted" ? c.running : c.failed }}>
          {note}
        </div>
      ) : phase === "interrupted" ? (
        <div data-testid="chat-process-note" role="status" style={{ color: c.running }}>
          {t("chat.interrupt.interrupted")}
        </div>
      ) : null}
    </div>
  );
}
