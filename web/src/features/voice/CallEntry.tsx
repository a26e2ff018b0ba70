// The conversation's voice call: the entry button, the stage card until the
// call is live, the live surface while it runs, and the outcome line the
// chat keeps after hanging up. Loaded on demand by the composer.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { sendTaskInCurrentNetwork } from "#/hub/send/sendTask";
import { isDefiniteSendRejection } from "#/hub/send/classify";
import { fetchTaskInspection } from "#/hub/tasks";
import { captureSpeech, checkSpeechGrant, getHubVoiceSnapshot, isSpeechCurrent, refreshHubVoiceConfig, subscribeHubVoice, type SpeechCapture } from "#/hub/voice/hubVoice";
import { subscribeVoiceCredentials } from "#/platform/voiceCredentials";
import type { RecognitionSource } from "./credentials";
import { issueGrokVoice } from "#/hub/voice/speechModels";
import { controlVoiceTask } from "#/hub/voice/voiceControl";
import { fetchHubNode } from "#/hub/nodes/cache";
import { withDeadline } from "#/hub/timers";
import { t as translate, useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { openSettingsWindow } from "#/platform/windows/settingsWindow";
import { acquireCallLock, type CallLock } from "./callLock";
import { adoptCall, handoverKey, parkCall } from "./callHandover";
import { CallSession, outcomeNoticeMs, sendReceipt, type CallModel, type CallOutcome, type CallView, type SubmitResult } from "./callSession";
import { audioContext, captureSupported, loadMicDeviceId, startCapture, type CaptureTap } from "./capture";
import { webCallSpeaker, type SpeakerContext } from "./callSpeaker";
import { GrokLink, type LinkEnd } from "./grokLink";
import { voiceHosts } from "./hosts";
import { encodeWav } from "./pcm";
import { currentRecognitionSource, recognizeWav } from "./recognize";
import { getCallSpeech, summarySentences } from "./callSpeech";
import { spokenSummary } from "./commands";
import { SentenceTtsQueue } from "./sentenceQueue";
import { buildVoiceRealtimeBody, type RealtimeTurn } from "./sse";
import { realtimeFallsBack, streamVoiceRealtime, VoiceRealtimeError } from "./voiceRealtime";
import { dictationBusy } from "./voiceInputController";
import { conversationNodeId, nodeMovedOff, watchConversationNode } from "./conversationNode";
import { focusTaskRow, isTaskRowMarked } from "#/features/chat/list/rowFocus";
import "./callTexts";

type Stage = "checking" | "unsupported" | "needAsr" | "targetError" | "ready" | "connecting" | "inUse" | "live" | "closed" | "grokDenied" | "grokLimited" | "grokLost";
type Source = "standard" | "grok";

// A realtime voice model's refusal as the stage the caller sees.
export function grokStageOf(error: string): Stage {
  if (error === "permission_denied" || error === "voice_changed") return "grokDenied";
  if (error === "rate_limited") return "grokLimited";
  return "grokLost";
}

const GRANT_WATCH_MS = 30_000;

// Which speech source a call hears through, without its secret: a change of
// it (own credentials saved or cleared, the Hub's grant moved on) ends a
// standard call.
function sourceKey(source: RecognitionSource): string {
  if (source.kind === "personal" || source.kind === "hubCredentials") {
    const token = source.credentials.accessToken;
    return `${source.kind}|${source.credentials.appId ?? ""}|${source.credentials.endpoint ?? ""}|${token.length}|${token.slice(-4)}`;
  }
  if (source.kind === "hubModel") {
    const grant = captureSpeech("asr")?.grant;
    return `hubModel|${grant?.revision ?? ""}|${grant?.host ?? ""}|${grant?.model ?? ""}`;
  }
  return "none";
}

const str = (v: unknown) => (typeof v === "string" ? v : "");

// The reply is read by a queue made on first use, from the speech source the
// account has at that moment.
function replySpeaker(session: () => CallSession | null) {
  let queue: Promise<SentenceTtsQueue<string>> | null = null;
  let stopped = false;
  const events = {
    onBuffering: () => session()?.setBuffering(),
    onSpeakingStart: () => session()?.setPlaying(true),
    onIdle: () => session()?.setPlaying(false),
    onError: () => session()?.playbackError(),
  };
  return {
    speak(result: string) {
      const sentences = summarySentences(spokenSummary(result));
      if (stopped || sentences.length === 0) return;
      queue ??= getCallSpeech().then((driver) => new SentenceTtsQueue<string>(driver, events));
      void queue.then((q) => {
        if (stopped) return;
        for (const s of sentences) q.enqueue(s);
      });
    },
    // A sentence of the Hub's realtime answer, read in its place.
    sentence(text: string, index: number) {
      if (stopped) return;
      queue ??= getCallSpeech().then((driver) => new SentenceTtsQueue<string>(driver, events));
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

interface SessionOptions {
  model?: CallModel;
  manual?: boolean;
  onLost?(): void;
}

function makeSession(cfg: HubConfig, alias: string, nodeId: string, onHangUp: (o: CallOutcome) => void, options: SessionOptions = {}): CallSession {
  const target = `call-${crypto.randomUUID()}`;
  const holder: { session: CallSession | null } = { session: null };
  const speaker = replySpeaker(() => holder.session);
  const turns: RealtimeTurn[] = [];
  const sendTask = async (text: string, requestId: string): Promise<SubmitResult> => {
    try {
      const reply = await sendTaskInCurrentNetwork(cfg, alias, text, requestId, target);
      return sendReceipt(reply, { alias, nodeId, networkId: cfg.networkId });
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
  const session = new CallSession({
    ...options,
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
      // A Hub that takes no tasks from calls leaves the text for the chat.
      if (!getHubVoiceSnapshot().voiceTasks) return { kind: "legacy" };
      if ((await identifyNode(cfg, alias)) !== nodeId) return { kind: "changed" };
      // A realtime voice model has already talked it through; the Hub's
      // realtime endpoint is for standard calls.
      if (options.model) return sendTask(text, requestId);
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
      ? (task, operation, text) =>
          controlVoiceTask(cfg, { voiceTargetId: target, requestId: task.requestId, taskId: task.id ?? "", nodeId, threadId: task.threadId ?? "", turnId: task.turnId ?? "", operation, text })
      : undefined,
    onHangUp,
  });
  holder.session = session;
  return session;
}

interface RunningCall {
  tap: CaptureTap | null;
  lock: CallLock | null;
  session: CallSession | null;
  sink: { onEnd(o: CallOutcome): void };
  // The realtime link, its grant watch: whatever else the call holds.
  cleanups: Array<() => void>;
}

const idle = (): RunningCall => ({ tap: null, lock: null, session: null, sink: { onEnd: () => {} }, cleanups: [] });

function endCall(r: RunningCall) {
  r.session?.hangUp();
  r.tap?.stop();
  for (const c of r.cleanups.splice(0)) c();
  r.lock?.release();
}

const realClock = { setTimeout: (fn: () => void, ms: number) => setTimeout(fn, ms), clearTimeout: (h: unknown) => clearTimeout(h as ReturnType<typeof setTimeout>) };

// What the call is doing, the caller's side first while they speak.
function stateLine(view: CallView): string {
  if (view.input !== "listening") return `call.input.${view.input}`;
  if (view.retake !== null) return "call.retaking";
  if (view.output === "speaking") return view.handsFree ? "call.speakOver" : "chat.call.speaking";
  if (view.output === "buffering") return "call.buffering";
  if (view.task?.delivery === "working") return "call.stage.thinking";
  return "chat.call.listening";
}

function LiveSurface({ session, onHangUp, onToDraft, folded, onFold }: { session: CallSession; onHangUp(): void; onToDraft?(): void; folded: boolean; onFold(folded: boolean): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const view = useSyncExternalStore(session.subscribe, session.snapshot);
  const box = useRef<HTMLDivElement | null>(null);
  const [size, setSize] = useState<{ width: number; height: number }>(() => ({ width: 0, height: window.innerHeight }));
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setSize({ width: el.getBoundingClientRect().width, height: window.innerHeight });
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, []);
  // Wide from 610 px, narrow up to 375 px, compact below 480 px of window
  // height; the instruction sits beside the task from 460 px.
  const layout = size.width >= 610 ? "wide" : size.width > 0 && size.width <= 375 ? "narrow" : "medium";
  const compact = size.height > 0 && size.height < 480;
  const beside = size.width === 0 || size.width >= 460;
  const pad = layout === "narrow" || compact ? 8 : 10;
  const button = { padding: layout === "narrow" ? "5px 9px" : "5px 12px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.card, color: c.text, font: "inherit", fontSize: 12, cursor: "pointer" } as const;
  return (
    <div
      ref={box}
      data-testid="call-live"
      data-input={view.input}
      data-folded={folded ? "1" : "0"}
      data-layout={layout}
      data-compact={compact ? "1" : "0"}
      style={{ display: "flex", flexDirection: "column", gap: compact ? 6 : 10 }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, minWidth: 0 }}>
        <span aria-hidden data-testid="call-dot" style={{ width: 8, height: 8, borderRadius: 4, flex: "none", background: view.input === "capturing" ? c.accent : c.running }} />
        <span data-testid="call-state" style={{ fontSize: 13, color: c.text, fontWeight: 600 }}>
          {t(stateLine(view))}
        </span>
        {view.heard && !folded && !compact ? (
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
      <div style={{ display: "grid", gridTemplateColumns: beside ? "1fr 1fr" : "1fr", gap: compact ? 6 : 10 }}>
        <div data-testid="call-pending" style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: pad, minHeight: compact ? 0 : 64, minWidth: 0 }}>
          <div style={{ fontSize: 11, color: c.textMuted, marginBottom: 4 }}>{t("call.pending")}</div>
          {view.retake !== null ? (
            <div data-testid="call-retake" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
              <div style={{ fontSize: 12, color: c.textMuted, whiteSpace: "pre-wrap" }}>
                {t("call.retakeOriginal")} · {view.retake}
              </div>
              <div style={{ fontSize: 13, color: c.text }}>{t("call.retaking")}…</div>
              <div>
                <button type="button" data-testid="call-retake-cancel" style={button} onClick={() => session.cancelRetake()}>
                  {t("call.retakeCancel")}
                </button>
              </div>
            </div>
          ) : (
            <div style={{ fontSize: 13, color: c.text, whiteSpace: "pre-wrap" }}>{view.pending || "—"}</div>
          )}
          {view.pending && view.retake === null ? (
            <div style={{ display: "flex", flexWrap: "wrap", gap: 6, marginTop: 8 }}>
              <button type="button" data-testid="call-send" style={{ ...button, border: "none", background: c.accent, color: "#ffffff" }} onClick={() => session.sendNow()}>
                {session.willAppend() ? t(view.sendAt ? "call.appendNow" : "call.append") : t(view.sendAt ? "call.sendNow" : "call.send")}
              </button>
              <button type="button" data-testid="call-discard" style={button} onClick={() => session.discard()}>
                {t("call.discard")}
              </button>
              {!session.onModel ? (
                <button type="button" data-testid="call-retake-start" style={button} onClick={() => session.retakePending()}>
                  {t("call.retake")}
                </button>
              ) : null}
              {onToDraft ? (
                <button type="button" data-testid="call-to-draft" style={button} onClick={onToDraft}>
                  {t("call.toDraftShort")}
                </button>
              ) : null}
            </div>
          ) : null}
        </div>
        <div data-testid="call-task" data-delivery={view.task?.delivery ?? ""} style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: pad, minHeight: compact ? 0 : 64, minWidth: 0 }}>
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
      <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>
        <button type="button" data-testid="call-pause" style={button} onClick={() => session.interrupt()}>
          {t("call.pause")}
        </button>
        <button type="button" data-testid="call-replay" style={button} disabled={!view.lastReply} onClick={() => session.replay()}>
          {t("call.replay")}
        </button>
        <button type="button" data-testid="call-quiet" aria-pressed={view.quiet} style={button} onClick={() => session.setQuiet(!view.quiet)}>
          {t(view.quiet ? "call.unquiet" : "call.quiet")}
        </button>
        <span data-testid="call-mic" style={{ marginLeft: "auto", display: "inline-flex", alignItems: "center", gap: 6, fontSize: 12, color: c.textMuted, minWidth: 0 }}>
          <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", maxWidth: layout === "narrow" ? 90 : 200 }}>{view.mic || t("call.device")}</span>
          <span aria-hidden style={{ width: 40, height: 6, borderRadius: 3, background: c.border, overflow: "hidden", flex: "none" }}>
            <span data-testid="call-level" style={{ display: "block", height: "100%", width: `${Math.round(view.level * 100)}%`, background: c.accent }} />
          </span>
        </span>
      </div>
      {view.playbackFailed ? (
        <div role="alert" data-testid="call-playback-error" style={{ fontSize: 12, color: c.failed }}>
          {t("call.playbackError")}
        </div>
      ) : null}
      {view.notice ? (
        <div role="status" data-testid="call-notice" data-key={view.notice} style={{ fontSize: 12, color: c.textSecondary }}>
          {t(view.notice, { name: "" })}
        </div>
      ) : null}
    </div>
  );
}

export function CallEntry({ cfg, alias, onToDraft }: { cfg: HubConfig; alias: string; onToDraft?(text: string): void }) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const [stage, setStage] = useState<Stage>("checking");
  const [session, setSession] = useState<CallSession | null>(null);
  const [outcome, setOutcome] = useState<CallOutcome>(null);
  // Bumped when the reader goes to the reply: the notice then leaves sooner.
  const [jumped, setJumped] = useState(0);
  const [folded, setFolded] = useState(false);
  const [sources, setSources] = useState<{ standard: boolean; grok: SpeechCapture | null }>({ standard: false, grok: null });
  const [choice, setChoice] = useState<Source>("standard");
  const [manual, setManual] = useState(false);
  const [labels, setLabels] = useState<{ input: string; output: string }>({ input: "", output: "" });
  const running = useRef<RunningCall>(idle());
  const node = useRef<string | null>(null);
  // The stage a call that ended on its own leaves the panel in; a hang-up
  // by the caller closes the panel.
  const endStage = useRef<Stage | null>(null);
  // The instruction a call that stopped on its own left under review.
  const [leftover, setLeftover] = useState("");
  const key = handoverKey({ alias, serverUrl: cfg.serverUrl, profileId: cfg.profileId, username: cfg.username, networkId: cfg.networkId, token: cfg.token });
  // What the call reports when it ends, to whichever screen holds it now.
  const onCallEnd = (o: CallOutcome) => {
    setOutcome(o);
    setSession(null);
    const stage = endStage.current;
    endStage.current = null;
    const view = running.current.session?.snapshot();
    // Kept unless it may already be on its way.
    setLeftover(stage && view && view.input !== "sending" ? view.pending.trim() : "");
    if (stage) setStage(stage);
    else setOpen(false);
    end();
  };

  // The call stops without the caller hanging up: the panel stays with the
  // stage that says why.
  const endWith = (stage: Stage) => {
    const s = running.current.session;
    if (!s || s.snapshot().ended) return;
    endStage.current = stage;
    s.hangUp();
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
    // A call in the background cannot be watched: it pauses.
    const visibility = () => {
      if (document.visibilityState === "hidden") endWith("closed");
    };
    window.addEventListener("pagehide", hide);
    document.addEventListener("visibilitychange", visibility);
    return () => {
      window.removeEventListener("pagehide", hide);
      document.removeEventListener("visibilitychange", visibility);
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
    const id = setTimeout(() => setOutcome(null), outcomeNoticeMs(outcome.key, isTaskRowMarked(outcome.taskId)));
    return () => clearTimeout(id);
  }, [outcome, jumped]);

  const prepare = async () => {
    setStage("checking");
    setLeftover("");
    if (!captureSupported()) return setStage("unsupported");
    await withDeadline(refreshHubVoiceConfig(true), 2500, () => null);
    const source = await currentRecognitionSource();
    // The realtime voice model is offered when the Hub lets calls send tasks.
    const grok = getHubVoiceSnapshot().voiceTasks ? captureSpeech("grok") : null;
    if (source.kind === "none" && !grok) return setStage("needAsr");
    const standard = source.kind !== "none";
    setSources({ standard, grok });
    setChoice((prev) => (!standard || (prev === "grok" && grok) ? "grok" : "standard"));
    const input = source.kind === "personal" ? t("call.personal") : source.kind === "hubModel" ? source.label : source.kind === "hubCredentials" ? t("call.network") : "";
    const output = standard ? (await getCallSpeech().catch(() => null))?.outputLabel ?? t("call.system") : "";
    setLabels({ input, output });
    const found = await identifyNode(cfg, alias);
    // The agent's one node must also be the one the conversation talks to.
    node.current = found && !nodeMovedOff(found, conversationNodeId(cfg, alias)) ? found : null;
    setStage(node.current ? "ready" : "targetError");
  };

  const openMic = async (s: CallSession) => {
    try {
      const deviceId = loadMicDeviceId();
      const tap = await startCapture({
        blockSize: 1024,
        deviceId,
        onBlock: (b, rate) => s.pushAudio(b, rate),
        onLevel: (level) => s.setLevel(level),
        isCurrent: () => running.current.session === s,
      });
      if (!tap) return;
      running.current.tap = tap;
      // The microphone went away: the call pauses.
      tap.track?.addEventListener("ended", () => endWith("closed"));
      s.setHandsFree(tap.track?.getSettings().echoCancellation === true);
      // The system default is named as such; a chosen one by its own label.
      s.setMic(deviceId ? (tap.track?.label ?? "") : "");
      setSession(s);
      setStage("live");
    } catch {
      end();
      setStage("unsupported");
    }
  };

  // The conversation moved to another node: the call, made with the old
  // one, stops, and a retry checks the agent again.
  const watchNode = (nodeId: string) => watchConversationNode(cfg, alias, nodeId, () => endWith("targetError"));

  const start = async () => {
    // Made or resumed inside the tap, or it may stay suspended.
    const ctx = audioContext();
    setStage("connecting");
    const nodeId = node.current;
    if (!nodeId) return setStage("targetError");
    const grok = choice === "grok" ? sources.grok : null;
    // A grant that moved on since the check is checked again.
    if (choice === "grok" && (!grok || !isSpeechCurrent(grok))) return void prepare();
    const lock = await acquireCallLock();
    if (!lock) return setStage("inUse");
    const sink = { onEnd: onCallEnd };
    if (!grok) {
      const s = makeSession(cfg, alias, nodeId, (o) => sink.onEnd(o), { manual, onLost: () => endWith("closed") });
      running.current = { tap: null, lock, session: s, sink, cleanups: [] };
      const heardWith = sourceKey(await currentRecognitionSource());
      // Both stores also tell of changes that change nothing (a window
      // focused again), so the source itself is compared.
      const recheck = () =>
        void currentRecognitionSource().then((now) => {
          if (running.current.session === s && sourceKey(now) !== heardWith) s.hangUp();
        });
      running.current.cleanups.push(subscribeVoiceCredentials(recheck), subscribeHubVoice(recheck), watchNode(nodeId));
      return openMic(s);
    }
    running.current = { tap: null, lock, session: null, sink, cleanups: [] };
    const issued = await issueGrokVoice(grok);
    if (running.current.lock !== lock) return;
    if (!issued.ok) {
      end();
      return setStage(grokStageOf(issued.error));
    }
    let ready: (ok: boolean) => void = () => {};
    const opened = new Promise<boolean>((resolve) => (ready = resolve));
    const holder: { session: CallSession | null } = { session: null };
    // The DOM types its source callbacks with an event argument the speaker never reads.
    const speaker = webCallSpeaker(ctx as unknown as SpeakerContext, () => endWith("closed"));
    const link = new GrokLink({
      origin: voiceHosts().grokOrigin,
      model: grok.grant.model,
      secret: issued.value.clientSecret,
      language: language === "zh" ? "zh-CN" : "en-US",
      speaker,
      clock: realClock,
      translate: (key, params) => translate(key, params),
      events: {
        onReady: () => ready(true),
        onHeard: (text) => holder.session?.heardByModel(text),
        onSpeaking: () => holder.session?.setPlaying(true),
        onExchangeEnd: () => holder.session?.setPlaying(false),
        onDraft: (text) => holder.session?.draftFromModel(text) ?? { status: "unavailable" },
        onTaskStatus: () => {
          const status = holder.session?.taskForModel() ?? { status: "none" as const };
          return status.status === "delivery" ? { status: "text", text: translate(`call.delivery.${status.delivery}`) } : status;
        },
        onClosed: (reason: LinkEnd) => {
          ready(false);
          if (reason !== "call_ended") endWith("grokLost");
        },
      },
    });
    const model: CallModel = {
      begin: () => (link.busy ? link.cancelExchange() : undefined),
      append: (samples) => link.append(samples),
      commit: () => void link.commit(),
      announce: (key) => void link.announce(translate(key)),
      setMuted: (muted) => link.setMuted(muted),
    };
    const s = makeSession(cfg, alias, nodeId, (o) => sink.onEnd(o), { model, onLost: () => endWith("grokLost") });
    holder.session = s;
    running.current.session = s;
    running.current.cleanups.push(() => link.close());
    link.connect();
    if (!(await opened) || running.current.session !== s) {
      end();
      return setStage("grokLost");
    }
    // The grant is watched for as long as the call lasts.
    const watch = setInterval(() => {
      void checkSpeechGrant(grok).then((verdict) => {
        if (verdict === "changed") endWith("grokDenied");
        else if (verdict === "lost") endWith("grokLost");
      });
    }, GRANT_WATCH_MS);
    running.current.cleanups.push(
      () => clearInterval(watch),
      watchNode(nodeId),
      subscribeHubVoice(() => {
        if (!isSpeechCurrent(grok)) endWith("grokDenied");
      }),
    );
    return openMic(s);
  };

  const small = { border: `1px solid ${c.border}`, background: c.card, color: c.text, borderRadius: 8, padding: "4px 10px", font: "inherit", fontSize: 12, cursor: "pointer" } as const;
  const help: Partial<Record<Stage, string>> = {
    ready: choice === "grok" ? "call.grokAbout" : manual ? "call.manualAbout" : "call.about",
    needAsr: "call.setupHelp",
    inUse: "call.inUseHelp",
    targetError: "call.targetHelp",
    closed: "call.closedHelp",
    grokDenied: "call.grokDeniedHelp",
    grokLimited: "call.grokLimitedHelp",
    grokLost: "call.grokLostHelp",
  };
  const title: Partial<Record<Stage, string>> = {
    checking: "call.checking",
    unsupported: "call.unsupported",
    needAsr: "call.needAsr",
    targetError: "call.targetError",
    ready: "call.ready",
    connecting: "chat.call.connecting",
    inUse: "call.inUse",
    closed: "call.closed",
    grokDenied: "call.grokDenied",
    grokLimited: "call.grokLimited",
    grokLost: "call.grokLost",
  };
  const grokLabel = t("call.grokVoice");
  const inputLabel = choice === "grok" ? grokLabel : labels.input;
  const outputLabel = choice === "grok" ? grokLabel : labels.output;
  // Hanging up with the instruction still under review keeps it as the draft.
  const toDraft = () => {
    const s = running.current.session;
    const pending = s?.snapshot().pending.trim() ?? "";
    if (pending && onToDraft) onToDraft(pending);
    s?.hangUp();
  };

  return (
    <>
      <button
        type="button"
        data-testid="call-entry"
        style={small}
        onClick={() => {
          if (dictationBusy()) return setOutcome({ key: "chat.call.busy", taskId: null });
          setOutcome(null);
          setOpen(true);
          void prepare();
        }}
        disabled={open}
      >
        {t("chat.call.entry")}
      </button>
      {outcome ? (
        <span role="status" data-testid="chat-call-outcome" data-key={outcome.key} style={{ fontSize: 12, color: c.textSecondary, display: "inline-flex", alignItems: "center", gap: 6 }}>
          {t(outcome.key)}
          {outcome.key === "call.outcome.reply" && outcome.taskId ? (
            <button
              type="button"
              data-testid="chat-call-outcome-jump"
              style={{ border: "none", background: "transparent", color: c.accent, font: "inherit", fontSize: 12, cursor: "pointer", padding: 0 }}
              onClick={() => {
                if (focusTaskRow(outcome.taskId ?? "")) setJumped((n) => n + 1);
              }}
            >
              {t("call.outcome.jump")}
            </button>
          ) : null}
        </span>
      ) : null}
      {open ? (
        <div
          data-testid="call-panel"
          data-stage={stage}
          style={{ position: "absolute", left: 12, right: 12, bottom: "100%", marginBottom: 6, padding: 14, borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, boxShadow: "0 8px 24px rgba(0,0,0,0.12)", zIndex: 5 }}
        >
          {stage === "live" && session ? (
            <LiveSurface session={session} onHangUp={() => session.hangUp()} onToDraft={onToDraft ? toDraft : undefined} folded={folded} onFold={setFolded} />
          ) : (
            <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
              <div style={{ fontSize: 14, fontWeight: 600, color: c.text }}>{t("call.stageTitle", { name: alias })}</div>
              <div data-testid="call-stage-text" style={{ fontSize: 13, color: c.text }}>
                {t(title[stage] ?? "call.micHelp")}
              </div>
              <div style={{ fontSize: 12, color: c.textMuted, lineHeight: 1.5 }}>{t(help[stage] ?? "call.micHelp", { name: alias })}</div>
              {stage === "ready" ? (
                <div data-testid="call-sources" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 12, color: c.textSecondary }}>
                  {sources.standard && sources.grok ? (
                    <div role="radiogroup" style={{ display: "flex", gap: 6 }}>
                      {(["standard", "grok"] as const).map((k) => (
                        <button
                          key={k}
                          type="button"
                          role="radio"
                          aria-checked={choice === k}
                          data-testid={`call-source-${k}`}
                          style={{ ...small, background: choice === k ? c.bg : c.card, border: `1px solid ${choice === k ? c.accent : c.border}`, color: choice === k ? c.accent : c.text }}
                          onClick={() => {
                            // A grant that is no longer current is checked again.
                            if (k === "grok" && sources.grok && !isSpeechCurrent(sources.grok)) return void prepare();
                            setChoice(k);
                          }}
                        >
                          {k === "grok" ? grokLabel : t("call.standard")}
                        </button>
                      ))}
                    </div>
                  ) : null}
                  <div data-testid="call-labels" style={{ display: "flex", gap: 12, flexWrap: "wrap" }}>
                    <span>
                      {t("call.input")} · {inputLabel}
                    </span>
                    <span>
                      {t("call.output")} · {outputLabel}
                    </span>
                  </div>
                  {choice === "standard" ? (
                    <label style={{ display: "flex", alignItems: "center", gap: 6, cursor: "pointer" }}>
                      <input type="checkbox" data-testid="call-manual" checked={manual} onChange={(e) => setManual(e.target.checked)} />
                      {t("call.manual")}
                    </label>
                  ) : null}
                </div>
              ) : null}
              {leftover && onToDraft ? (
                <div data-testid="call-leftover" style={{ fontSize: 12, color: c.textSecondary, whiteSpace: "pre-wrap" }}>
                  {t("call.pending")} · {leftover}
                </div>
              ) : null}
              <div style={{ display: "flex", gap: 8 }}>
                {leftover && onToDraft ? (
                  <button
                    type="button"
                    data-testid="call-leftover-to-draft"
                    style={small}
                    onClick={() => {
                      onToDraft(leftover);
                      setLeftover("");
                    }}
                  >
                    {t("call.leftoverToDraft")}
                  </button>
                ) : null}
                {stage === "ready" ? (
                  <button type="button" data-testid="call-start" style={{ ...small, border: "none", background: c.accent, color: "#ffffff" }} onClick={() => void start()}>
                    {t(choice === "grok" ? "call.grokStart" : "call.start")}
                  </button>
                ) : stage === "closed" ? (
                  <button type="button" data-testid="call-resume" style={{ ...small, border: "none", background: c.accent, color: "#ffffff" }} onClick={() => void prepare()}>
                    {t("call.resume")}
                  </button>
                ) : stage === "needAsr" ? (
                  <button type="button" data-testid="call-setup" style={small} onClick={() => void openSettingsWindow("voice")}>
                    {t("call.setup")}
                  </button>
                ) : stage === "inUse" || stage === "unsupported" || stage === "targetError" || stage.startsWith("grok") ? (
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
