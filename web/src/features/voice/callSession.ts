// A standard voice call: the voice gate cuts utterances out of the open
// microphone, each is recognised and read as a spoken command or added to
// the pending instruction, which is sent as a task after the grace time (or
// at once when confirmed), then tracked until it ends. The clock is
// injected, so the grace time and the task checks run in tests without
// waiting.
import { CallAudioGate } from "./callAudioGate";
import { callCommand, callDelivery, voiceConfirmationAllowed, type CallDelivery } from "./commands";
import { joinInt16 } from "./pcm";

export const GRACE_MS = 1500;
export const FIRST_CHECK_MS = 550;
export const CHECK_MS = 1000;
export const MAX_INSTRUCTION_CHARS = 4000;
// The most that is added to a running turn; longer goes as a task of its own.
export const MAX_ADDITION_CHARS = 1200;
// No audio for this long means the microphone or its track is gone.
export const HEALTH_MS = 5000;
const HEALTH_CHECK_MS = 1000;

export interface Clock {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export type SubmitResult =
  | { kind: "sent"; taskId: string; queued: boolean }
  // The Hub's answer names another recipient, or no task: never resent.
  | { kind: "uncertain"; taskId: string | null }
  | { kind: "declined" | "offline" }
  // The Hub takes no tasks from calls.
  | { kind: "legacy" }
  // The Hub's realtime voice answered in words and dispatched nothing.
  | { kind: "answered" }
  // The agent is no longer on the call's node.
  | { kind: "changed" };

// The Hub's answer to the call's task: sent, or uncertain when it names
// another recipient (alias, node or network) than the call's, or no task.
// An uncertain task is never sent again on its own.
export function sendReceipt(reply: Record<string, unknown>, call: { alias: string; nodeId: string; networkId?: string }): SubmitResult {
  const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");
  const taskId = text(reply.task_id) || null;
  const to = typeof reply.actual_to === "object" && reply.actual_to !== null ? (reply.actual_to as Record<string, unknown>) : {};
  const differs = (v: unknown, want: string | undefined) => v !== undefined && v !== null && text(v) !== (want ?? "");
  const elsewhere = differs(to.alias, call.alias) || differs(to.to_node_id ?? to.node_id, call.nodeId) || differs(to.network_id, call.networkId);
  if (!taskId || elsewhere) return { kind: "uncertain", taskId };
  return { kind: "sent", taskId, queued: reply.queued === true };
}

export interface TaskState {
  status: string;
  result?: string | null;
  consumed?: boolean;
  // The agent's running turn, which a voice control request names.
  threadId?: string | null;
  turnId?: string | null;
}

export type ControlResult = "applied" | "changed" | "unknown";

// A realtime voice model that hears the caller itself and answers in its own
// voice. It only reads the task and drafts instructions; sending stays a tap.
export interface CallModel {
  // The caller started speaking: whatever the model is saying gives way.
  begin(): void;
  // 16 kHz samples of the current utterance.
  append(samples: Int16Array): void;
  // The utterance ended: the model answers it.
  commit(): void;
  // One of our texts (a key) read in the model's voice.
  announce(key: string): void;
  setMuted(muted: boolean): void;
}

// What the model is told when it asks for the call's task.
export type ModelTaskStatus = { status: "none" | "unconfirmed" } | { status: "delivery"; delivery: CallDelivery };
export type ModelDraftAnswer = { status: "awaiting_tap" | "review_open"; action: "call.send" | "call.append" } | { status: "unavailable"; held?: boolean };

export interface CallDeps {
  clock: Clock;
  recognize(samples16k: Int16Array): Promise<{ ok: true; text: string } | { ok: false }>;
  submit(text: string, requestId: string): Promise<SubmitResult>;
  inspect(taskId: string): Promise<TaskState | null>;
  newRequestId(): string;
  onHangUp?(outcome: CallOutcome): void;
  // The reply's text, to be read aloud; a pause of what is being read; and
  // the end of all reading when the call ends.
  speakReply?(result: string): void;
  // A voice control request for the task's running turn; absent when the
  // Hub takes none.
  control?(task: CallReceipt, operation: "interrupt" | "steer", text?: string): Promise<ControlResult>;
  interruptSpeaking?(): void;
  stopSpeaking?(): void;
  // Present for a call on a realtime voice model: it hears and speaks, and
  // every instruction waits for a tap.
  model?: CallModel;
  // Confirmation by hand: the grace time never sends on its own.
  manual?: boolean;
  // The first audio frame arrived: the call is on.
  onFirstAudio?(): void;
  // No audio for HEALTH_MS: the call cannot hear the caller any more.
  onLost?(): void;
}

export interface CallReceipt {
  id: string | null;
  requestId: string;
  title: string;
  delivery: CallDelivery;
  status: string;
  result: string | null;
  uncertain: boolean;
  threadId: string | null;
  turnId: string | null;
}

export interface CallView {
  input: "listening" | "capturing" | "recognizing" | "sending";
  heard: string;
  pending: string;
  sendAt: boolean;
  notice: string | null;
  task: CallReceipt | null;
  ended: boolean;
  // Replies are not read aloud while quiet.
  quiet: boolean;
  lastReply: string | null;
  // The stop review of the current task is open: only a tap stops it.
  stopReview: boolean;
  stopping: boolean;
  output: "idle" | "buffering" | "speaking";
  // A reply that should have been heard did not play.
  playbackFailed: boolean;
  // The microphone cancels our own voice, so the caller may talk over it.
  handsFree: boolean;
  // The microphone's level (0…1) and its name, empty for the system default.
  level: number;
  mic: string;
  // A retake is running: the next words replace this pending text.
  retake: string | null;
  // The running task the pending text follows up, while there is both.
  followUp: string | null;
}

export type CallOutcome = { key: string; taskId: string | null } | null;

const OUTCOME_KEYS: Record<CallDelivery, string> = {
  reply: "call.outcome.reply",
  ended: "call.outcome.ended",
  working: "call.outcome.working",
  queued: "call.outcome.queued",
  submitted: "call.outcome.submitted",
};

export function outcomeOf(task: CallReceipt | null): CallOutcome {
  if (!task) return null;
  if (task.uncertain || !task.id) return { key: "call.outcome.unverified", taskId: task.id };
  return { key: OUTCOME_KEYS[task.delivery], taskId: task.id };
}

// How long the hang-up notice stays: a reply the reader has not been shown
// yet leaves it longer, with its offer to go there.
export function outcomeNoticeMs(key: string, replyRowMarked: boolean): number {
  return key === "call.outcome.reply" && !replyRowMarked ? 10_000 : 4000;
}

// The shown title: blanks folded, cut to 84 characters and an ellipsis past 85.
export function taskTitle(text: string): string {
  const folded = text.replace(/\s+/g, " ").trim();
  const chars = [...folded];
  return chars.length > 85 ? chars.slice(0, 84).join("") + "…" : folded;
}

export class CallSession {
  private view: CallView = { input: "listening", heard: "", pending: "", sendAt: false, notice: null, task: null, ended: false, quiet: false, lastReply: null, stopReview: false, stopping: false, output: "idle", playbackFailed: false, handsFree: false, level: 0, mic: "", retake: null, followUp: null };
  private readonly listeners = new Set<() => void>();
  private readonly gate: CallAudioGate;
  private frames: Int16Array[] = [];
  private grace: unknown = null;
  private check: unknown = null;
  private sending = false;
  private started = false;
  private audioSinceCheck = false;
  private silentMs = 0;
  private health: unknown = null;

  constructor(private readonly deps: CallDeps) {
    const model = deps.model;
    this.gate = new CallAudioGate({
      onSpeechStart: () => {
        this.frames = [];
        // Speaking again holds the automatic send.
        this.stopGrace();
        model?.begin();
        this.update({ input: "capturing" });
      },
      onFrame: (f) => (model ? model.append(f) : this.frames.push(f)),
      onSpeechEnd: (reason) => {
        if (reason === "tooLong") this.update({ notice: "call.tooLong" });
        if (model) {
          this.update({ input: "listening" });
          return model.commit();
        }
        const samples = joinInt16(this.frames);
        this.frames = [];
        void this.utterance(samples);
      },
    });
  }

  get manual(): boolean {
    return Boolean(this.deps.model || this.deps.manual);
  }

  get onModel(): boolean {
    return Boolean(this.deps.model);
  }

  snapshot = () => this.view;
  subscribe = (l: () => void) => {
    this.listeners.add(l);
    return () => void this.listeners.delete(l);
  };

  private update(patch: Partial<CallView>) {
    const next = { ...this.view, ...patch };
    const task = next.task;
    const running = Boolean(task?.id) && task?.delivery !== "reply" && task?.delivery !== "ended";
    this.view = { ...next, followUp: next.pending.trim() && running ? (task?.id ?? null) : null };
    for (const l of [...this.listeners]) l();
  }

  pushAudio(block: Int16Array, rate: number): void {
    if (this.view.ended) return;
    this.audioSinceCheck = true;
    if (!this.started) {
      this.started = true;
      this.health = this.deps.clock.setTimeout(() => this.checkHealth(), HEALTH_CHECK_MS);
      if (this.deps.model) this.deps.model.announce("call.grokWelcome");
      this.deps.onFirstAudio?.();
    }
    this.gate.push(block, rate);
  }

  private checkHealth() {
    this.health = null;
    if (this.view.ended) return;
    this.silentMs = this.audioSinceCheck ? 0 : this.silentMs + HEALTH_CHECK_MS;
    this.audioSinceCheck = false;
    if (this.silentMs >= HEALTH_MS) {
      this.deps.onLost?.();
      return this.hangUp();
    }
    this.health = this.deps.clock.setTimeout(() => this.checkHealth(), HEALTH_CHECK_MS);
  }

  // A reply is being played: only loud speech talks over it.
  setPlaying(playing: boolean): void {
    this.gate.playing = playing;
    this.update(playing ? { output: "speaking", playbackFailed: false } : { output: "idle" });
  }

  setBuffering(): void {
    if (this.view.output === "idle") this.update({ output: "buffering" });
  }

  playbackError(): void {
    this.update({ playbackFailed: true });
  }

  setHandsFree(handsFree: boolean): void {
    this.update({ handsFree });
  }

  setMic(mic: string): void {
    this.update({ mic });
  }

  setLevel(level: number): void {
    if (!this.view.ended) this.update({ level });
  }

  // What the model heard the caller say. Hanging up and stopping the task
  // stay ours; everything else is the model's to answer.
  heardByModel(text: string): void {
    const heard = text.trim();
    if (!heard || this.view.ended) return;
    this.update({ heard });
    if (this.view.stopReview) return this.duringStopReview(heard);
    const command = callCommand(heard, false);
    if (command === "hangUp") return this.hangUp();
    if (command === "stopTask") return this.openStopReview();
    if (command === "cancel" && this.view.pending) this.update({ pending: "", notice: "call.discarded" });
  }

  // The model drafted an instruction: it goes up for review, never out.
  draftFromModel(text: string): ModelDraftAnswer {
    const draft = text.trim();
    const task = this.view.task;
    if (this.view.ended || this.sending || this.view.stopReview || task?.uncertain) return { status: "unavailable", held: Boolean(task?.uncertain) };
    if (!draft || [...draft].length > MAX_INSTRUCTION_CHARS) return { status: "unavailable" };
    const open = this.view.pending !== "";
    this.update({ pending: draft, sendAt: false, notice: null });
    return { status: open ? "review_open" : "awaiting_tap", action: this.willAppend(draft) ? "call.append" : "call.send" };
  }

  taskForModel(): ModelTaskStatus {
    const task = this.view.task;
    if (!task) return { status: "none" };
    if (task.uncertain || !task.id) return { status: "unconfirmed" };
    return { status: "delivery", delivery: task.delivery };
  }

  private async utterance(samples: Int16Array) {
    this.update({ input: "recognizing" });
    const heard = await this.deps.recognize(samples);
    if (this.view.ended) return;
    this.update({ input: "listening" });
    if (!heard.ok) return this.update({ notice: "call.asrError", sendAt: false });
    const text = heard.text.trim();
    if (!text) {
      this.update({ notice: "call.unheard" });
      if (this.view.pending) this.startGrace();
      return;
    }
    this.update({ heard: text });
    this.handleText(text);
  }

  handleText(text: string): void {
    if (this.view.stopReview) return this.duringStopReview(text);
    switch (callCommand(text, false)) {
      case "hangUp":
        return this.hangUp();
      case "cancel":
        if (this.view.retake !== null) return this.cancelRetake();
        this.stopGrace();
        return this.update({ pending: "", sendAt: false, notice: this.view.pending ? "call.discarded" : "call.nothing" });
      case "confirm":
        if (!this.view.pending) return this.update({ notice: "call.nothing" });
        if (!voiceConfirmationAllowed(this.view.pending)) return this.update({ notice: "call.tapReview" });
        return void this.send();
      case "status":
        return this.update({ notice: this.view.task ? `call.delivery.${this.view.task.delivery}` : "call.noUpdate" });
      case "quiet":
        return this.setQuiet(true);
      case "interrupt":
        return this.interrupt();
      case "replay":
        return this.replay();
      case "stopTask":
        return this.openStopReview();
      case "text": {
        const retaking = this.view.retake !== null;
        const pending = retaking || !this.view.pending ? text : `${this.view.pending}\n${text}`;
        this.update({ pending, notice: null, retake: null });
        return this.startGrace();
      }
      default:
        return;
    }
  }

  // While the stop review is open the caller may hang up or keep the task
  // going by voice; stopping it takes a tap, so nothing heard stops work.
  private duringStopReview(text: string) {
    const command = callCommand(text, true);
    if (command === "hangUp") return this.hangUp();
    if (command === "cancel" || command === "keepGoing") return this.cancelStop();
    this.update({ notice: "call.stopReview" });
  }

  canStop(): boolean {
    const task = this.view.task;
    return Boolean(this.deps.control && task?.id && !task.uncertain && task.threadId && task.turnId && task.delivery !== "reply" && task.delivery !== "ended");
  }

  // The pending text goes into the running turn rather than a task of its
  // own: the agent is at work on the call's task and the Hub controls it.
  willAppend(text = this.view.pending): boolean {
    const task = this.view.task;
    return this.canStop() && task?.delivery === "working" && [...text.trim()].length <= MAX_ADDITION_CHARS;
  }

  private graceNotice(): string {
    if (this.willAppend()) return "call.willAppend";
    const d = this.view.task?.delivery;
    // The agent is still busy with the last one: the new task waits its turn.
    return d === "working" || d === "queued" || d === "submitted" ? "call.willQueue" : "call.willSend";
  }

  openStopReview(): void {
    if (!this.canStop()) return this.update({ notice: "call.stopInChat" });
    this.stopGrace();
    this.update({ stopReview: true, notice: "call.stopReview" });
  }

  cancelStop(): void {
    if (!this.view.stopReview) return;
    this.update({ stopReview: false, notice: "call.keepWorking" });
  }

  // The tap that confirms the stop review.
  async confirmStop(): Promise<void> {
    const task = this.view.task;
    if (!this.view.stopReview || this.view.stopping || !task || !this.deps.control) return;
    this.update({ stopping: true });
    let result: ControlResult;
    try {
      result = await this.deps.control(task, "interrupt");
    } catch {
      result = "unknown";
    }
    if (this.view.ended) return;
    const notice = result === "applied" ? "call.stopAck" : result === "changed" ? "call.controlExpired" : "call.controlUnknown";
    this.update({ stopping: false, stopReview: false, notice });
  }

  private startGrace() {
    this.stopGrace();
    if ([...this.view.pending].length > MAX_INSTRUCTION_CHARS) return this.update({ notice: "call.overLimit", sendAt: false });
    if (this.manual) return this.update({ notice: "call.tapReview" });
    this.update({ sendAt: true, notice: this.graceNotice() });
    this.grace = this.deps.clock.setTimeout(() => {
      this.grace = null;
      void this.send();
    }, GRACE_MS);
  }

  private stopGrace() {
    if (this.grace !== null) this.deps.clock.clearTimeout(this.grace);
    this.grace = null;
    if (this.view.sendAt) this.update({ sendAt: false });
  }

  setQuiet(quiet: boolean): void {
    if (quiet) this.deps.interruptSpeaking?.();
    this.deps.model?.setMuted(quiet);
    this.update({ quiet });
  }

  interrupt(): void {
    this.deps.interruptSpeaking?.();
    this.deps.model?.begin();
    this.update({ notice: "call.interrupted" });
  }

  // Reading the last reply again is asked for, so it is read even while quiet.
  replay(): void {
    const reply = this.view.lastReply;
    if (!reply) return this.update({ notice: this.view.task ? `call.delivery.${this.view.task.delivery}` : "call.noUpdate" });
    this.deps.interruptSpeaking?.();
    this.deps.speakReply?.(reply);
  }

  // The next words replace the pending text instead of joining it; nothing
  // is sent meanwhile.
  retakePending(): void {
    if (!this.view.pending || this.view.retake !== null || this.onModel) return;
    this.stopGrace();
    this.update({ retake: this.view.pending, notice: null });
  }

  cancelRetake(): void {
    if (this.view.retake === null) return;
    this.update({ retake: null, pending: this.view.retake });
    this.startGrace();
  }

  // A tap on "send now".
  sendNow(): void {
    this.stopGrace();
    void this.send();
  }

  discard(): void {
    this.stopGrace();
    this.update({ pending: "", notice: null, retake: null });
  }

  private async send() {
    const text = this.view.pending.trim();
    if (!text || this.sending || this.view.ended || this.view.stopReview || this.view.retake !== null) return;
    if ([...text].length > MAX_INSTRUCTION_CHARS) return this.update({ notice: "call.overLimit" });
    if (this.willAppend(text)) return this.append(text);
    // The model's call cannot tell a second task from an addition to the
    // first: while a task runs, only an addition the Hub can steer goes out,
    // and nothing while the last delivery is unconfirmed.
    if (this.onModel && this.view.task?.uncertain) return this.update({ notice: "call.uncertain" });
    if (this.onModel && this.view.followUp) return this.update({ notice: "call.followUpBlocked" });
    this.sending = true;
    const requestId = this.deps.newRequestId();
    this.update({ input: "sending", sendAt: false });
    let result: SubmitResult;
    try {
      result = await this.deps.submit(text, requestId);
    } catch {
      result = { kind: "offline" };
    }
    this.sending = false;
    if (this.view.ended) return;
    if (result.kind === "answered") return this.update({ input: "listening", pending: "", notice: null });
    if (result.kind !== "sent" && result.kind !== "uncertain") {
      // The text stays pending for another try.
      const notice = result.kind === "declined" ? "call.declined" : result.kind === "changed" ? "call.changed" : result.kind === "legacy" ? "call.legacy" : "call.offline";
      return this.update({ input: "listening", notice });
    }
    const receipt: CallReceipt = {
      id: result.taskId,
      requestId,
      title: taskTitle(text),
      delivery: result.kind === "sent" && result.queued ? "queued" : "submitted",
      status: "",
      result: null,
      uncertain: result.kind === "uncertain",
      threadId: null,
      turnId: null,
    };
    this.update({
      input: "listening",
      pending: "",
      task: receipt,
      notice: result.kind === "uncertain" ? "call.uncertain" : receipt.delivery === "queued" ? "call.queued" : "call.accepted",
    });
    if (receipt.id && !receipt.uncertain) this.scheduleCheck(FIRST_CHECK_MS);
  }

  // An addition to the running turn. Applied, it is done; expired, it is
  // offered again; unknown, it is dropped rather than risk adding it twice.
  private async append(text: string) {
    const task = this.view.task;
    if (!task || !this.deps.control) return;
    this.sending = true;
    this.update({ input: "sending", sendAt: false });
    let result: ControlResult;
    try {
      result = await this.deps.control(task, "steer", text);
    } catch {
      result = "unknown";
    }
    this.sending = false;
    if (this.view.ended) return;
    if (result === "changed") return this.update({ input: "listening", notice: "call.controlExpired" });
    this.update({ input: "listening", pending: "", notice: result === "applied" ? "call.added" : "call.controlUnknown" });
  }

  private scheduleCheck(ms: number) {
    this.check = this.deps.clock.setTimeout(() => void this.checkTask(), ms);
  }

  private async checkTask() {
    this.check = null;
    const task = this.view.task;
    if (!task?.id || this.view.ended) return;
    const state = await this.deps.inspect(task.id).catch(() => null);
    if (this.view.ended || this.view.task?.id !== task.id) return;
    if (state) {
      const delivery = callDelivery(state);
      // A receipt's notice gives way once the task moves on.
      const notice = delivery === task.delivery ? this.view.notice : null;
      const turn = { threadId: state.threadId ?? task.threadId, turnId: state.turnId ?? task.turnId };
      this.update({ task: { ...task, ...turn, delivery, status: state.status, result: state.result ?? null }, notice });
      if (delivery === "reply" && state.result && state.result !== this.view.lastReply) {
        this.update({ lastReply: state.result });
        // The model's voice does not read replies it has not seen: it says
        // where the reply is.
        if (this.deps.model) this.deps.model.announce("call.task.finished");
        else if (!this.view.quiet) this.deps.speakReply?.(state.result);
      }
      if (delivery === "reply" || delivery === "ended") {
        // Nothing is left to stop.
        if (this.view.stopReview) this.update({ stopReview: false });
        return;
      }
    }
    this.scheduleCheck(CHECK_MS);
  }

  hangUp(): void {
    if (this.view.ended) return;
    this.stopGrace();
    if (this.check !== null) this.deps.clock.clearTimeout(this.check);
    this.check = null;
    if (this.health !== null) this.deps.clock.clearTimeout(this.health);
    this.health = null;
    this.deps.stopSpeaking?.();
    this.update({ ended: true });
    this.deps.onHangUp?.(outcomeOf(this.view.task));
  }
}
