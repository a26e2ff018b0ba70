// @vitest-environment happy-dom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { createDraftStore, type FileStore } from "./draftStore";
import { useComposerDraft } from "./useComposerDraft";

function memory(initial: Record<string, string> = {}) {
  let text: string | null = JSON.stringify({ v: 1, drafts: Object.fromEntries(Object.entries(initial).map(([k, t]) => [k, { t, at: 1 }])) });
  const file: FileStore = { read: async () => text, write: async (t) => void (text = t) };
  const store = createDraftStore(file, { setTimeout: () => 0, clearTimeout: () => {} });
  return { drafts: { store, loaded: store.load() }, read: () => (text ? JSON.parse(text).drafts : {}) };
}

describe("composer draft", () => {
  it("restores the saved text for its conversation", async () => {
    const m = memory({ k1: "half a thought" });
    const shown: string[] = [];
    renderHook(() => useComposerDraft("k1", false, (t) => shown.push(t), m.drafts));
    await act(() => m.drafts.loaded);
    expect(shown).toEqual(["half a thought"]);
  });

  it("a held send removes the draft only once accepted, and only if unchanged", async () => {
    const m = memory();
    const { result } = renderHook(() => useComposerDraft("k1", false, () => {}, m.drafts));
    await act(() => m.drafts.loaded);
    act(() => result.current.setDraft("hello"));
    const accept = result.current.holdForSend("hello");
    act(() => result.current.setDraft(""));
    await m.drafts.store.flush();
    expect(m.read().k1?.t).toBe("hello");
    accept();
    await m.drafts.store.flush();
    expect(m.read().k1).toBeUndefined();

    act(() => result.current.setDraft("first"));
    const acceptFirst = result.current.holdForSend("first");
    act(() => result.current.setDraft("typed meanwhile"));
    acceptFirst();
    await m.drafts.store.flush();
    expect(m.read().k1?.t).toBe("typed meanwhile");
  });

  it("a suspended composer (a secret input) writes nothing", async () => {
    const m = memory();
    const { result } = renderHook(() => useComposerDraft("k1", true, () => {}, m.drafts));
    act(() => result.current.setDraft("s3cret"));
    await m.drafts.store.flush();
    expect(m.read()).toEqual({});
  });
});
