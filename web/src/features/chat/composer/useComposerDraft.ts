import { useCallback, useEffect, useRef } from "react";
import { createDraftStore, type DraftStore } from "./draftStore";

// One draft store per web view, read once; secret inputs never come here.
let pageStore: { store: DraftStore; loaded: Promise<void> } | null = null;

function draftsOfPage(): { store: DraftStore; loaded: Promise<void> } {
  if (!pageStore) {
    const store = createDraftStore();
    pageStore = { store, loaded: store.load() };
  }
  return pageStore;
}

export function draftTextFor(key: string): string {
  return draftsOfPage().store.text(key);
}

export interface ComposerDraft {
  setDraft(text: string): void;
  // The composer is cleared for a send: the draft stays until the send is
  // accepted (the returned call), then goes if it is still the sent text.
  holdForSend(text: string): () => void;
}

// The composer's text survives a reload and a restart: saved per
// conversation 300 ms after typing pauses, flushed when the page goes away.
export function useComposerDraft(key: string, suspended: boolean, setText: (text: string) => void, drafts: { store: DraftStore; loaded: Promise<void> } = draftsOfPage()): ComposerDraft {
  const { store, loaded } = drafts;
  const held = useRef<string | null>(null);
  const setTextRef = useRef(setText);
  useEffect(() => {
    setTextRef.current = setText;
  });

  useEffect(() => {
    if (suspended) return;
    let live = true;
    void loaded.then(() => {
      if (live) setTextRef.current(store.text(key));
    });
    return () => {
      live = false;
    };
  }, [key, suspended, store, loaded]);

  useEffect(() => {
    if (typeof window === "undefined") return;
    const flush = () => void store.flush();
    const onVisibility = () => {
      if (document.visibilityState === "hidden") flush();
    };
    const onStorage = (e: StorageEvent) => {
      if (store.isStorageKey(e.key)) void store.load();
    };
    window.addEventListener("pagehide", flush);
    window.addEventListener("beforeunload", flush);
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("storage", onStorage);
    return () => {
      flush();
      window.removeEventListener("pagehide", flush);
      window.removeEventListener("beforeunload", flush);
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("storage", onStorage);
    };
  }, [store]);

  const setDraft = useCallback(
    (text: string) => {
      if (suspended) return;
      // While a send is held, the composer's clearing is not a deletion.
      if (text === "" && held.current !== null) return;
      held.current = null;
      store.set(key, text);
    },
    [key, store, suspended],
  );

  const holdForSend = useCallback(
    (text: string) => {
      held.current = text;
      return () => {
        if (held.current === text) held.current = null;
        if (store.text(key) === text) store.set(key, "");
      };
    },
    [key, store],
  );

  return { setDraft, holdForSend };
}

// Text put into a conversation's draft from outside its composer (a quote,
// a recalled message taken back); the composer shows it when it mounts.
export function putDraftText(key: string, text: string): void {
  draftsOfPage().store.set(key, text);
}
