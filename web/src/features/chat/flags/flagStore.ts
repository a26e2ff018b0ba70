// The conversation flags of the bound account, one store per web view.
// Local storage is the record every window shares: an update re-reads it
// before changing it, and another window's write arrives as a storage event.
// Where a page has no local storage, a file in the document folder holds
// the flags; its reads and writes go one after another.
import { pinScopeKey, type AccountRef } from "#/platform/diagnostics/recipient";
import { readStoredJson, writeStored, pageStorage, type KeyValueStore } from "#/platform/storage";
import { ListenerSet } from "#/platform/listenerSet";
import { emptyConversationFlags, clearManualUnread, parseConversationFlags, serializeConversationFlags, type ConversationFlags } from "./conversationFlags";

export const CONVERSATION_FLAGS_KEY = "agent_conversation_flags_v1";

export interface FlagFileStore {
  read(name: string): Promise<string | null>;
  write(name: string, text: string): Promise<void>;
}

export interface FlagStoreHost {
  storage: KeyValueStore | null;
  files?: FlagFileStore;
  // Where other windows' storage events arrive.
  events?: Pick<Window, "addEventListener" | "removeEventListener">;
}

export const flagsStorageKey = (scope: string) => `${CONVERSATION_FLAGS_KEY}:${scope}`;
export const flagsFileName = (scope: string) => `conversation_flags_v1_${scope}.json`;

function parseText(text: string | null): ConversationFlags {
  if (text === null) return emptyConversationFlags();
  try {
    return parseConversationFlags(JSON.parse(text));
  } catch {
    return emptyConversationFlags();
  }
}

export class ConversationFlagStore {
  private flags = emptyConversationFlags();
  private scope: string | null = null;
  private fileRead: Promise<void> = Promise.resolve();
  private fileWrites: Promise<void> = Promise.resolve();
  private readonly listeners = new ListenerSet<[ConversationFlags]>();
  private readonly host: FlagStoreHost;

  constructor(host: FlagStoreHost) {
    this.host = host;
    host.events?.addEventListener("storage", this.onStorage);
  }

  get = (): ConversationFlags => this.flags;

  subscribe = (listener: (flags: ConversationFlags) => void): (() => void) => this.listeners.add(listener);

  bind(account: AccountRef): void {
    const scope = pinScopeKey(account);
    if (scope === this.scope) return;
    this.scope = scope;
    if (this.host.storage) {
      this.replace(parseConversationFlags(readStoredJson(flagsStorageKey(scope), this.host.storage)));
      return;
    }
    this.replace(emptyConversationFlags());
    const files = this.host.files;
    if (!files) return;
    this.fileRead = files
      .read(flagsFileName(scope))
      .then(
        (text) => {
          // A read for an account bound before this one is stale.
          if (this.scope === scope) this.replace(parseText(text));
        },
        () => undefined,
      );
  }

  // Applies `change` to the freshest flags; listeners hear only a change.
  async update(change: (flags: ConversationFlags) => ConversationFlags): Promise<void> {
    const scope = this.scope;
    if (scope === null) return;
    const storage = this.host.storage;
    if (storage) {
      const before = parseConversationFlags(readStoredJson(flagsStorageKey(scope), storage));
      const after = change(before);
      this.replace(after);
      if (serializeConversationFlags(after) !== serializeConversationFlags(before)) writeStored(flagsStorageKey(scope), serializeConversationFlags(after), storage);
      return;
    }
    await this.fileRead;
    if (this.scope !== scope) return;
    const before = this.flags;
    const after = change(before);
    if (serializeConversationFlags(after) === serializeConversationFlags(before)) return;
    this.replace(after);
    const files = this.host.files;
    if (!files) return;
    const text = serializeConversationFlags(after);
    this.fileWrites = this.fileWrites.then(() => files.write(flagsFileName(scope), text)).catch(() => undefined);
    await this.fileWrites;
  }

  // Opening a conversation binds its account and takes back a hand mark,
  // before the conversation is read to its end.
  conversationOpened(account: AccountRef, alias: string): Promise<void> {
    this.bind(account);
    return this.update((flags) => clearManualUnread(flags, alias));
  }

  dispose(): void {
    this.host.events?.removeEventListener("storage", this.onStorage);
  }

  private replace(next: ConversationFlags): void {
    const changed = serializeConversationFlags(next) !== serializeConversationFlags(this.flags);
    this.flags = next;
    if (changed) this.listeners.notify(next);
  }

  private onStorage = (event: Event) => {
    const key = (event as StorageEvent).key;
    if (this.scope === null || !this.host.storage) return;
    if (key !== null && key !== flagsStorageKey(this.scope)) return;
    this.replace(parseConversationFlags(readStoredJson(flagsStorageKey(this.scope), this.host.storage)));
  };
}

let shared: ConversationFlagStore | null = null;

function store(): ConversationFlagStore {
  shared ??= new ConversationFlagStore({ storage: pageStorage(), events: typeof window === "undefined" ? undefined : window });
  return shared;
}

export const getConversationFlags = () => store().get();
export const subscribeConversationFlags = (listener: (flags: ConversationFlags) => void) => store().subscribe(listener);
export const bindConversationFlags = (account: AccountRef) => store().bind(account);
export const updateConversationFlags = (change: (flags: ConversationFlags) => ConversationFlags) => store().update(change);
export const conversationOpened = (account: AccountRef, alias: string) => store().conversationOpened(account, alias);
