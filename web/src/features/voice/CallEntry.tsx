// The conversation's voice call: the entry button, the stage card until the
// call is live, the live surface while it runs, and the outcome line the
// chat keeps after hanging up. Loaded on demand by the composer.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { sendTaskInCurrentNetwork } from "#/hub/send/sendTask";
import { isDefiniteSendRejection } from "#/hub/send/classify";
import { fetchTaskInspection } from "#/hub/tasks";
import { getHubVoiceSnapshot, refreshHubVoiceConfig } from "#/hub/voice/hubVoice";
import { controlVoiceTask } from "#/hub/voice/voiceControl";
import { fetchHubNode } from "#/hub/nodes/cache";
import { withDeadline } from "#/hub/timers";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { openSettingsWindow } from "#/platform/windows/settingsWindow";
import { acquireCallLock, type CallLock } from "./callLock";
import { adoptCall, handoverKey, parkCall } from "./callHandover";
import { CallSession, type CallOutcome, type SubmitResult } from "./callSession";
import { captureSupported, loadMicDeviceId, startCapture, type CaptureTap } from "./capture";
import { encodeWav } from "./pcm";
import { currentRecognitionSource, recognizeWav } from "./recognize";
import { getCallSpeech, summarySentences } from "./callSpeech";
import { spokenSummary } from "./commands";
import { SentenceTtsQueue } from "./sentenceQueue";
import { buildVoiceRealtimeBody, type RealtimeTurn } from "./sse";
import { realtimeFallsBack, streamVoiceRealtime, VoiceRealtimeError } from "./voiceRealtime";
import "./callTexts";

type Stage = "checking" | "unsupported" | "needAsr" | "targetError" | "ready" | "connecting" | "inUse" | "live";

const str = (v: unknown) => (typeof v === "string" ? v : "");

// The reply is read by a queue made on first use, from the speech source the
// account has at that moment.
function replySpeaker() {
  let queue: Promise<SentenceTtsQueue<string>> | null = null;
  let stopped = false;
  return {
    speak(result: string) {
      const sentences = summarySentences(spokenSummary(result));
      if (stopped || sentences.length === 0) return;
      queue ??= getCallSpeech().then((driver) => new SentenceTtsQueue<string>(driver));
      void queue.then((q) => {
        if (stopped) return;
        for (const s of sentences) q.enqueue(s);
      });
    },
    // A sentence of the Hub's realtime answer, read in its place.
    sentence(text: string, index: number) {
      if (stopped) return;
      queue ??= getCallSpeech().then((driver) => new SentenceTtsQueue<string>(driver));
      void queue.then((q) => !stopped && q.enqueue(text, index));
    },
    interrupt() {
      void queue?.then((q) => q.abort());
    },
    stop() {
      stopped = true;
      void queue?.then((q) => q.abort());
    },
  };
}

// The one node that answers to the alias on the Hub, or null.
export async function identifyNode(cfg: HubConfig, alias: string): Promise<string | null> {
  try {
    const { matches } = await fetchHubNode(cfg, { alias, force: true });
    const id = matches.length === 1 ? str(matches[0].node_id).trim() : "";
    return id || null;
  } catch {
    return null;
  }
}

function makeSession(cfg: HubConfig, alias: string, nodeId: string, onHangUp: (o: CallOutcome) => void): CallSession {
  const target = `call-${crypto.randomUUID()}`;
  const speaker = replySpeaker();
  const turns: RealtimeTurn[] = [];
  const sendTask = async (text: string, requestId: string): Promise<SubmitResult> => {
    try {
      const reply = await sendTaskInCurrentNetwork(cfg, alias, text, requestId, target);
      const taskId = str(reply.task_id) || null;
      const to = (reply.actual_to ?? {}) as Record<string, unknown>;
      const elsewhere = (to.alias !== undefined && to.alias !== alias) || (to.network_id !== undefined && to.network_id !== cfg.networkId);
      if (!taskId || elsewhere) return { kind: "uncertain", taskId };
      return { kind: "sent", taskId, queued: reply.queued === true };
    } catch (e) {
      return { kind: isDefiniteSendRejection(e) ? "declined" : "offline" };
    }
  };
  // The Hub's realtime voice answers in sentences and may dispatch the task
  // itself; where it cannot serve, the instruction goes as an ordinary task.
  const sendRealtime = async (text: string, requestId: string): Promise<SubmitResult> => {
    const heard: string[] = [];
    let dispatched: { id: string; queued: boolean } | null = null;
    try {
      await streamVoiceRealtime(cfg, buildVoiceRealtimeBody({ networkId: cfg.networkId ?? "", alias, nodeId, text, clientRequestId: requestId, turns }), {
        onSentence: (s) => {
          heard.push(s.text);
          speaker.sentence(s.text, s.index);
        },
        onTaskDispatched: (d) => (dispatched = { id: d.task_id, queued: d.status === "queued" }),
      });
    } catch (e) {
      const code = e instanceof VoiceRealtimeError ? e.code : "network";
      if (!realtimeFallsBack(code)) return { kind: "offline" };
      return sendTask(text, requestId);
    }
    const got = dispatched as { id: string; queued: boolean } | null;
    if (!got && heard.length === 0) return sendTask(text, requestId);
    turns.push({ role: "user", text });
    if (heard.length) turns.push({ role: "assistant", text: heard.join("") });
    turns.splice(0, Math.max(0, turns.length - 12));
    return got ? { kind: "sent", taskId: got.id, queued: got.queued } : { kind: "answered" };
  };
  return new CallSession({
    speakReply: (result) => speaker.speak(result),
    interruptSpeaking: () => speaker.interrupt(),
    stopSpeaking: () => speaker.stop(),
    clock: { setTimeout: (fn, ms) => setTimeout(fn, ms), clearTimeout: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) },
    newRequestId: () => `dreq_${crypto.randomUUID().replace(/-/g, "")}`,
    recognize: async (samples) => {
      const source = await currentRecognitionSource();
      if (source.kind === "none") return { ok: false };
      const heard = await recognizeWav(source, encodeWav(samples));
      return heard.ok ? { ok: true, text: heard.text } : { ok: false };
    },
    submit: async (text, requestId): Promise<SubmitResult> => {
      // The agent must still be on the node the call was set up with.
      if ((await identifyNode(cfg, alias)) !== nodeId) return { kind: "changed" };
      return getHubVoiceSnapshot().voiceRealtimeV1 ? sendRealtime(text, requestId) : sendTask(text, requestId);
    },
    inspect: async (taskId) => {
      const { task } = await fetchTaskInspection(cfg, taskId);
      if (!task) return null;
      const result = str(task.result) || str(task.reply) || null;
      return { status: str(task.status), result, consumed: Boolean(task.consumed_at), threadId: str(task.thread_id) || null, turnId: str(task.turn_id) || null };
    },
    // Only a Hub that takes voice tasks takes their control requests.
    control: getHubVoiceSnapshot().voiceTasks
      ? (task, operation) =>
          controlVoiceTask(cfg, { voiceTargetId: target, requestId: task.requestId, taskId: task.id ?? "", nodeId, threadId: task.threadId ?? "", turnId: task.turnId ?? "", operation })
      : undefined,
    onHangUp,
  });
}

interface RunningCall {
  tap: CaptureTap | null;
  lock: CallLock | null;
  session: CallSession | null;
  sink: { onEnd(o: CallOutcome): void };
}

const idle = (): RunningCall => ({ tap: null, lock: null, session: null, sink: { onEnd: () => {} } });

function endCall(r: RunningCall) {
  r.session?.hangUp();
  r.tap?.stop();
  r.lock?.release();
}

const realClock = { setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms), clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>) };

function LiveSurface({ session, onHangUp, folded, onFold }: { session: CallSession; onHangUp(): void; folded: boolean; onFold(folded: boolean): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const view = useSyncExternalStore(session.subscribe, session.snapshot);
  const button = { padding: "5px 12px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.card, color: c.text, font: "inherit", fontSize: 12, cursor: "pointer" } as const;
  return (
    <div data-testid="call-live" data-input={view.input} data-folded={folded ? "1" : "0"} style={{ display: "flex", flexDirection: "column", gap: 10 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <span aria-hidden style={{ width: 8, height: 8, borderRadius: 4, background: view.input === "capturing" ? c.accent : c.running }} />
        <span data-testid="call-state" style={{ fontSize: 13, color: c.text, fontWeight: 600 }}>
          {t(`call.input.${view.input}`)}
        </span>
        {view.heard && !folded ? (
          <span data-testid="call-heard" style={{ fontSize: 12, color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
            “{view.heard}”
          </span>
        ) : null}
        <button type="button" data-testid="call-fold" style={{ ...button, marginLeft: "auto" }} onClick={() => onFold(!folded)}>
          {t(folded ? "call.expand" : "call.collapse")}
        </button>
        <button type="button" data-testid="call-hangup" onClick={onHangUp} style={{ ...button, border: "none", background: c.failed, color: "#ffffff" }}>
          {t("chat.call.end")}
        </button>
      </div>
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr", gap: 10 }}>
        <div data-testid="call-pending" style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: 10, minHeight: 64 }}>
          <div style={{ fontSize: 11, color: c.textMuted, marginBottom: 4 }}>{t("call.pending")}</div>
          <div style={{ fontSize: 13, color: c.text, whiteSpace: "pre-wrap" }}>{view.pending || "—"}</div>
          {view.pending ? (
            <div style={{ display: "flex", gap: 6, marginTop: 8 }}>
              <button type="button" data-testid="call-send" style={{ ...button, border: "none", background: c.accent, color: "#ffffff" }} onClick={() => session.sendNow()}>
                {t(view.sendAt ? "call.sendNow" : "call.send")}
              </button>
              <button type="button" data-testid="call-discard" style={button} onClick={() => session.discard()}>
                {t("call.discard")}
              </button>
            </div>
          ) : null}
        </div>
        <div data-testid="call-task" data-delivery={view.task?.delivery ?? ""} style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: 10, minHeight: 64 }}>
          <div style={{ fontSize: 11, color: c.textMuted, marginBottom: 4 }}>{t("call.task")}</div>
          {view.task ? (
            <>
              <div style={{ fontSize: 13, color: c.text }}>{view.task.title}</div>
              <div style={{ fontSize: 12, color: view.task.delivery === "reply" ? c.running : c.textSecondary, marginTop: 4 }}>{t(`call.delivery.${view.task.delivery}`)}</div>
              {view.stopReview ? (
                <div data-testid="call-stop-review" style={{ marginTop: 8, display: "flex", flexDirection: "column", gap: 6 }}>
                  <div style={{ fontSize: 12, color: c.text }}>{t("call.stopReview")}</div>
                  <div style={{ display: "flex", gap: 6 }}>
                    <button type="button" data-testid="call-stop-confirm" disabled={view.stopping} style={{ ...button, border: "none", background: c.failed, color: "#ffffff" }} onClick={() => void session.confirmStop()}>
                      {t("call.stopTask")}
                    </button>
                    <button type="button" data-testid="call-stop-cancel" style={button} onClick={() => session.cancelStop()}>
                      {t("call.stopCancel")}
                    </button>
                  </div>
                </div>
              ) : session.canStop() ? (
                <button type="button" data-testid="call-stop-task" style={{ ...button, marginTop: 8 }} onClick={() => session.openStopReview()}>
                  {t("call.stopTask")}
                </button>
              ) : null}
            </>
          ) : (
            <div style={{ fontSize: 13, color: c.textMuted }}>—</div>
          )}
        </div>
      </div>
      <div style={{ display: "flex", gap: 6 }}>
        <button type="button" data-testid="call-pause" style={button} onClick={() => session.interrupt()}>
          {t("call.pause")}
        </button>
        <button type="button" data-testid="call-replay" style={button} disabled={!view.lastReply} onClick={() => session.replay()}>
          {t("call.replay")}
        </button>
        <button type="button" data-testid="call-quiet" aria-pressed={view.quiet} style={button} onClick={() => session.setQuiet(!view.quiet)}>
          {t(view.quiet ? "call.unquiet" : "call.quiet")}
        </button>
      </div>
      {view.notice ? (
        <div role="status" data-testid="call-notice" data-key={view.notice} style={{ fontSize: 12, color: c.textSecondary }}>
          {t(view.notice, { name: "" })}
        </div>
      ) : null}
    </div>
  );
}

export function CallEntry({ cfg, alias }: { cfg: HubConfig; alias: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const [stage, setStage] = useState<Stage>("checking");
  const [session, setSession] = useState<CallSession | null>(null);
  const [outcome, setOutcome] = useState<string | null>(null);
  const [folded, setFolded] = useState(false);
  const running = useRef<RunningCall>(idle());
  const node = useRef<string | null>(null);
  const key = handoverKey({ alias, serverUrl: cfg.serverUrl, profileId: cfg.profileId, username: cfg.username, networkId: cfg.networkId, token: cfg.token });
  // What the call reports when it ends, to whichever screen holds it now.
  const onCallEnd = (o: CallOutcome) => {
    setOutcome(o?.key ?? null);
    setSession(null);
    setOpen(false);
    end();
  };

  // Every way a call ends goes through here: the lock is always released.
  const end = () => {
    const r = running.current;
    running.current = idle();
    endCall(r);
  };

  useEffect(() => {
    const taken = adoptCall<RunningCall>(key);
    if (taken) {
      // Taking over a parked call happens once, when the rebuilt screen
      // mounts; the call itself lives outside React.
      /* eslint-disable react-hooks/set-state-in-effect */
      running.current = taken.call;
      taken.call.sink.onEnd = onCallEnd;
      node.current = taken.nodeId;
      setSession(taken.call.session);
      setStage("live");
      setOpen(true);
      setFolded(true);
      /* eslint-enable react-hooks/set-state-in-effect */
    }
    const hide = () => end();
    window.addEventListener("pagehide", hide);
    return () => {
      window.removeEventListener("pagehide", hide);
      const r = running.current;
      // A live call in the foreground goes on in the rebuilt screen; any
      // other way of leaving ends it.
      if (r.session && r.tap && !r.session.snapshot().ended && document.visibilityState === "visible" && node.current) {
        running.current = idle();
        parkCall(key, node.current, r, () => endCall(r), realClock);
        return;
      }
      end();
    };
    // The key is fixed for a mounted screen: another account or
    // conversation mounts a new one.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    if (!outcome) return;
    const id = setTimeout(() => setOutcome(null), outcome === "call.outcome.reply" ? 10_000 : 4000);
    return () => clearTimeout(id);
  }, [outcome]);

  const prepare = async () => {
    setStage("checking");
    if (!captureSupported()) return setStage("unsupported");
    await withDeadline(refreshHubVoiceConfig(true), 2500, () => null);
    const source = await currentRecognitionSource();
    if (source.kind === "none") return setStage("needAsr");
    node.current = await identifyNode(cfg, alias);
    setStage(node.current ? "ready" : "targetError");
  };

  const start = async () => {
    setStage("connecting");
    const nodeId = node.current;
    if (!nodeId) return setStage("targetError");
    const lock = await acquireCallLock();
    if (!lock) return setStage("inUse");
    const sink = { onEnd: onCallEnd };
    const s = makeSession(cfg, alias, nodeId, (o) => sink.onEnd(o));
    running.current = { tap: null, lock, session: s, sink };
    try {
      const tap = await startCapture({ blockSize: 1024, deviceId: loadMicDeviceId(), onBlock: (b, rate) => s.pushAudio(b, rate), isCurrent: () => running.current.session === s });
      if (!tap) return;
      running.current.tap = tap;
      tap.track?.addEventListener("ended", () => s.hangUp());
      setSession(s);
      setStage("live");
    } catch {
      end();
      setStage("unsupported");
    }
  };

  const small = { border: `1px solid ${c.border}`, background: c.card, color: c.text, borderRadius: 8, padding: "4px 10px", font: "inherit", fontSize: 12, cursor: "pointer" } as const;
  const help: Partial<Record<Stage, string>> = { ready: "call.about", needAsr: "call.setupHelp", inUse: "call.inUseHelp", targetError: "call.targetHelp" };
  const title: Partial<Record<Stage, string>> = { checking: "call.checking", unsupported: "call.unsupported", needAsr: "call.needAsr", targetError: "call.targetError", ready: "call.ready", connecting: "chat.call.connecting", inUse: "call.inUse" };

  return (
    <>
      <button
        type="button"
        data-testid="call-entry"
        style={small}
        onClick={() => {
          setOutcome(null);
          setOpen(true);
          void prepare();
        }}
        disabled={open}
      >
        {t("chat.call.entry")}
      </button>
      {outcome ? (
        <span role="status" data-testid="chat-call-outcome" data-key={outcome} style={{ fontSize: 12, color: c.textSecondary }}>
          {t(outcome)}
        </span>
      ) : null}
      {open ? (
        <div
          data-testid="call-panel"
          data-stage={stage}
          style={{ position: "absolute", left: 12, right: 12, bottom: "100%", marginBottom: 6, padding: 14, borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, boxShadow: "0 8px 24px rgba(0,0,0,0.12)", zIndex: 5 }}
        >
          {stage === "live" && session ? (
            <LiveSurface session={session} onHangUp={() => session.hangUp()} folded={folded} onFold={setFolded} />
          ) : (
            <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
              <div style={{ fontSize: 14, fontWeight: 600, color: c.text }}>{t("call.stageTitle", { name: alias })}</div>
              <div data-testid="call-stage-text" style={{ fontSize: 13, color: c.text }}>
                {t(title[stage] ?? "call.micHelp")}
              </div>
              <div style={{ fontSize: 12, color: c.textMuted, lineHeight: 1.5 }}>{t(help[stage] ?? "call.micHelp", { name: alias })}</div>
              <div style={{ display: "flex", gap: 8 }}>
                {stage === "ready" ? (
                  <button type="button" data-testid="call-start" style={{ ...small, border: "none", background: c.accent, color: "#ffffff" }} onClick={() => void start()}>
                    {t("call.start")}
                  </button>
                ) : stage === "needAsr" ? (
                  <button type="button" data-testid="call-setup" style={small} onClick={() => void openSettingsWindow("voice")}>
                    {t("call.setup")}
                  </button>
                ) : stage === "inUse" || stage === "unsupported" || stage === "targetError" ? (
                  <button type="button" data-testid="call-retry" style={small} onClick={() => void prepare()}>
                    {t("call.retry")}
                  </button>
                ) : null}
                <button type="button" data-testid="call-close" style={small} onClick={() => setOpen(false)}>
                  {t("chat.call.close")}
                </button>
              </div>
            </div>
          )}
        </div>
      ) : null}
    </>
  );
}
