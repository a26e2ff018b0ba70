// The voice-input service's credentials, kept only in the platform's secret
// store: inside the desktop program the Secret Service through the native
// commands, elsewhere nowhere (there is no fallback into page storage). Each
// window caches what it read; a change in one window reaches the others as
// a window event that carries only this page's random origin, never a value.
import { registerTranslations, t } from "#/i18n/translate";
import { event, type ShellEvent } from "./bridge/event";
import { isDesktopShell } from "./isDesktopShell";
import { nativeInvoke, type NativeInvoke } from "./native";

export const VOICE_CREDENTIALS_CHANGED_EVENT = "ravo-voice-credentials-changed";
export const VOICE_CREDENTIALS_MAX_BYTES = 8192;

registerTranslations({
  "nodeSecrets.voiceUnsupported": ["当前平台没有安全存储,不支持语音输入", "This platform has no secure storage, so voice input is not supported"],
  "nodeSecrets.voiceTooLarge": ["语音凭据超过 8KB 上限", "The voice credentials exceed the 8KB limit"],
});

export type VoiceCredentials = Record<string, unknown>;
export type VoiceWrite = { ok: true } | { ok: false; error: string };

export interface VoiceStoreDeps {
  inShell?: () => boolean;
  invoke?: NativeInvoke;
  emit?: (name: string, payload: unknown) => Promise<void>;
  listen?: (name: string, handler: (e: ShellEvent<unknown>) => void) => Promise<() => void>;
  onFocus?: (handler: () => void) => () => void;
  origin?: string;
}

const isObject = (v: unknown): v is VoiceCredentials => typeof v === "object" && v !== null && !Array.isArray(v);

function parse(text: unknown): VoiceCredentials | null {
  if (typeof text !== "string") return null;
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

// The value of an older client still names the token `secretKey`.
function currentForm(value: VoiceCredentials): VoiceCredentials | null {
  if (!Object.hasOwn(value, "secretKey")) return null;
  const { secretKey, ...rest } = value;
  return rest.accessToken === undefined ? { ...rest, accessToken: secretKey } : rest;
}

export class VoiceCredentialStore {
  private cache: { value: VoiceCredentials | null } | null = null;
  private version = 0;
  private readonly listeners = new Set<() => void>();
  private detach: Array<() => void> = [];
  private readonly inShell: () => boolean;
  private readonly invoke: NativeInvoke;
  readonly origin: string;

  constructor(private readonly deps: VoiceStoreDeps = {}) {
    this.inShell = deps.inShell ?? (() => isDesktopShell());
    this.invoke = deps.invoke ?? nativeInvoke;
    this.origin = deps.origin ?? crypto.randomUUID();
  }

  kind(): "keychain" | "unsupported" {
    return this.inShell() ? "keychain" : "unsupported";
  }

  async load(): Promise<VoiceCredentials | null> {
    if (this.cache) return this.cache.value;
    if (!this.inShell()) return null;
    const started = this.version;
    let value: VoiceCredentials | null = null;
    try {
      value = parse(await this.invoke<string | null>("load_voice_credentials"));
    } catch {
      // A locked keyring reads as nothing stored.
      value = null;
    }
    const migrated = value ? currentForm(value) : null;
    if (migrated && started === this.version) {
      const saved = await this.save(migrated);
      if (saved.ok) return migrated;
    }
    // A change made while this read was out wins over what it read.
    if (started === this.version) this.cache = { value };
    return value;
  }

  async save(value: VoiceCredentials): Promise<VoiceWrite> {
    if (!this.inShell()) return { ok: false, error: t("nodeSecrets.voiceUnsupported") };
    const json = JSON.stringify(value);
    const bytes = new TextEncoder().encode(json).length;
    if (bytes < 1 || bytes > VOICE_CREDENTIALS_MAX_BYTES) return { ok: false, error: t("nodeSecrets.voiceTooLarge") };
    try {
      await this.invoke("save_voice_credentials", { json });
    } catch (e) {
      // The native text (a locked keyring names the platform store).
      return { ok: false, error: e instanceof Error ? e.message : String(e) };
    }
    this.changed({ value });
    return { ok: true };
  }

  async clear(): Promise<VoiceWrite> {
    if (!this.inShell()) return { ok: false, error: t("nodeSecrets.voiceUnsupported") };
    try {
      await this.invoke("clear_voice_credentials");
    } catch (e) {
      return { ok: false, error: e instanceof Error ? e.message : String(e) };
    }
    this.changed({ value: null });
    return { ok: true };
  }

  // Another window's change, or a return to this window: read again.
  invalidate(): void {
    this.version += 1;
    this.cache = null;
    this.notify();
  }

  subscribe(listener: () => void): () => void {
    this.listeners.add(listener);
    if (this.listeners.size === 1) this.attach();
    return () => {
      if (!this.listeners.delete(listener) || this.listeners.size > 0) return;
      for (const off of this.detach.splice(0)) off();
    };
  }

  private changed(cache: { value: VoiceCredentials | null }): void {
    this.version += 1;
    this.cache = cache;
    this.notify();
    const emit = this.deps.emit ?? ((name, payload) => event.emit(name, payload));
    void emit(VOICE_CREDENTIALS_CHANGED_EVENT, { origin: this.origin }).catch(() => {});
  }

  private notify(): void {
    for (const listener of [...this.listeners]) listener();
  }

  private attach(): void {
    const listen = this.deps.listen ?? ((name, handler) => event.listen(name, handler));
    let unlisten: (() => void) | null = null;
    let dropped = false;
    this.detach.push(() => {
      dropped = true;
      unlisten?.();
    });
    if (this.inShell()) {
      void listen(VOICE_CREDENTIALS_CHANGED_EVENT, (e) => {
        const origin = isObject(e.payload) ? e.payload.origin : undefined;
        if (origin !== this.origin) this.invalidate();
      })
        .then((off) => {
          if (dropped) off();
          else unlisten = off;
        })
        .catch(() => {});
    }
    const onFocus =
      this.deps.onFocus ??
      ((handler: () => void) => {
        if (typeof window === "undefined") return () => {};
        window.addEventListener("focus", handler);
        return () => window.removeEventListener("focus", handler);
      });
    this.detach.push(onFocus(() => this.invalidate()));
  }
}

export const voiceCredentials = new VoiceCredentialStore();
export const loadVoiceCredentials = () => voiceCredentials.load();
export const saveVoiceCredentials = (value: VoiceCredentials) => voiceCredentials.save(value);
export const clearVoiceCredentials = () => voiceCredentials.clear();
export const subscribeVoiceCredentials = (listener: () => void) => voiceCredentials.subscribe(listener);
export const voiceStorageKind = () => voiceCredentials.kind();
