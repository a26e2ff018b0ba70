// Microphone capture: the stored device (or the system default), a script
// processor tap whose block size is exact (4 096 frames for dictation, 1 024
// for a call), 16-bit conversion and a level meter at most every 100 ms.
import { float32ToInt16, levelOf } from "./pcm";
import { stopAllAudio } from "#/platform/audio/singlePlayer";

export const MIC_DEVICE_KEY = "voice_mic_device_v1";
export const SYSTEM_DEFAULT_MIC = "";

export const captureSupported = () =>
  typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getUserMedia === "function" && typeof window !== "undefined" && typeof window.AudioContext === "function";

export function loadMicDeviceId(): string {
  try {
    return (localStorage.getItem(MIC_DEVICE_KEY) ?? "").trim();
  } catch {
    return SYSTEM_DEFAULT_MIC;
  }
}

export function saveMicDeviceId(id: string): void {
  try {
    if (id) localStorage.setItem(MIC_DEVICE_KEY, id);
    else localStorage.removeItem(MIC_DEVICE_KEY);
  } catch {
    // Page storage refused: the choice lasts for this page only.
  }
}

export function micConstraints(deviceId: string): MediaStreamConstraints {
  const audio: MediaTrackConstraints = { channelCount: 1, echoCancellation: true, noiseSuppression: true };
  if (deviceId) audio.deviceId = { exact: deviceId };
  return { audio };
}

// The text key of a failed open.
export function micErrorKey(error: unknown): string {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === "NotAllowedError" || name === "SecurityError") return "voice.mic.denied";
  if (name === "NotFoundError" || name === "OverconstrainedError") return "voice.mic.missing";
  return "voice.mic.failed";
}

export class MicError extends Error {
  constructor(readonly key: string) {
    super(key);
  }
}

export async function openMicStream(deviceId: string): Promise<MediaStream> {
  try {
    return await navigator.mediaDevices.getUserMedia(micConstraints(deviceId));
  } catch (e) {
    const name = (e as { name?: unknown } | null)?.name;
    if (deviceId && (name === "OverconstrainedError" || name === "NotFoundError")) {
      try {
        return await navigator.mediaDevices.getUserMedia(micConstraints(SYSTEM_DEFAULT_MIC));
      } catch (again) {
        throw new MicError(micErrorKey(again));
      }
    }
    throw new MicError(micErrorKey(e));
  }
}

export const stopStream = (stream: MediaStream | null) => stream?.getTracks().forEach((t) => t.stop());

export interface MicOption {
  id: string;
  label: string | null;
  number: number;
}

// Audio inputs without the pseudo devices, each once; no labels means the
// permission is still needed and only the default is offered.
export function micListView(devices: ReadonlyArray<Pick<MediaDeviceInfo, "kind" | "deviceId" | "label">>, selected: string) {
  const inputs = devices.filter((d) => d.kind === "audioinput" && d.deviceId && d.deviceId !== "default" && d.deviceId !== "communications");
  const needsPermission = inputs.length === 0 || inputs.some((d) => !d.label);
  const seen = new Set<string>();
  const options: MicOption[] = [{ id: SYSTEM_DEFAULT_MIC, label: null, number: 0 }];
  if (!needsPermission) {
    for (const d of inputs) {
      if (seen.has(d.deviceId)) continue;
      seen.add(d.deviceId);
      options.push({ id: d.deviceId, label: d.label || null, number: options.length });
    }
  }
  const removed = Boolean(selected) && !needsPermission && !seen.has(selected);
  return { options, needsPermission, selected: removed || needsPermission ? SYSTEM_DEFAULT_MIC : selected, removed };
}

let sharedContext: AudioContext | null = null;

// One context per page: created or resumed inside the gesture that starts
// capture, shared with a call's speaker.
export function audioContext(): AudioContext {
  if (!sharedContext || sharedContext.state === "closed") sharedContext = new AudioContext();
  if (sharedContext.state === "suspended") void sharedContext.resume().catch(() => {});
  return sharedContext;
}

export interface CaptureTap {
  rate: number;
  track: MediaStreamTrack | null;
  stop(): void;
}

// Feeds `onBlock` with each 16-bit block; `onLevel` at most every 100 ms.
export async function startCapture(options: {
  blockSize: 4096 | 1024;
  deviceId: string;
  onBlock(samples: Int16Array, rate: number): void;
  onLevel?(level: number): void;
  isCurrent(): boolean;
}): Promise<CaptureTap | null> {
  // Nothing keeps playing into the recording.
  stopAllAudio();
  const ctx = audioContext();
  const stream = await openMicStream(options.deviceId);
  if (!options.isCurrent()) {
    stopStream(stream);
    return null;
  }
  const source = ctx.createMediaStreamSource(stream);
  const processor = ctx.createScriptProcessor(options.blockSize, 1, 1);
  const mute = ctx.createGain();
  mute.gain.value = 0;
  let lastLevel = 0;
  processor.onaudioprocess = (e) => {
    const samples = float32ToInt16(e.inputBuffer.getChannelData(0).slice());
    options.onBlock(samples, ctx.sampleRate);
    const now = performance.now();
    if (options.onLevel && now - lastLevel >= 100) {
      lastLevel = now;
      options.onLevel(levelOf(samples));
    }
  };
  source.connect(processor);
  processor.connect(mute);
  mute.connect(ctx.destination);
  return {
    rate: ctx.sampleRate,
    track: stream.getAudioTracks()[0] ?? null,
    stop() {
      processor.onaudioprocess = null;
      try {
        source.disconnect();
        processor.disconnect();
        mute.disconnect();
      } catch {
        // Already disconnected.
      }
      stopStream(stream);
    },
  };
}
