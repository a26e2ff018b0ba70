import { describe, expect, it } from "vitest";
import { acceptOutboxEntries, type OutboxEntry } from "./entry";
import { createOutbox } from "./outbox";
import { bindOutbox, sendLockName } from "./binding";
import { createSharedIdFile, type LockManagerLike } from "./sharedFile";

const ID = (n: number) => "dreq_" + n.toString(16).padStart(32, "0");
const entry = (n: number, extra: Partial<OutboxEntry> = {}): OutboxEntry => ({
  id: ID(n),
  alias: "bot",
  content: "m" + n,
  createdAt: n,
  state: "pending",
  hadImage: false,
  attachments: [],
  priority: "normal",
  original: false,
  ...extra,
});

describe("outbox load", () => {
  it.each<[string, unknown, string[]]>([
    ["not a list", { a: 1 }, []],
    ["entries without id or alias", [{ alias: "bot" }, { id: ID(1) }, entry(2)], [ID(2)]],
    ["a failed entry with an old-style id", [{ ...entry(3), id: "local-3", state: "failed" }, { ...entry(4), id: "local-4" }], ["local-4"]],
    ["a failed request-id entry stays", [entry(5, { state: "failed" })], [ID(5)]],
  ])("%s", (_n, raw, ids) => {
    expect(acceptOutboxEntries(raw).map((e) => e.id)).toEqual(ids);
  });

  it("keeps a starter check's source across a reload, and no other source", () => {
    const loaded = acceptOutboxEntries([entry(1, { source: "starter_cta" }), { ...entry(2), source: "elsewhere" }]);
    expect(loaded.map((e) => e.source)).toEqual(["starter_cta", undefined]);
  });

  it("never keeps page-bound image addresses", () => {
    const [e] = acceptOutboxEntries([
      entry(1, {
        attachments: [
          { fileName: "a.png", mimeType: "image/png", uri: "blob:http://x/1" },
          { fileName: "b.png", mimeType: "image/png", uri: "file:///tmp/b.png" },
        ],
      }),
    ]);
    expect(e.attachments.map((a) => a.uri)).toEqual([undefined, "file:///tmp/b.png"]);
  });
});

describe("outbox store", () => {
  it("swallows a throwing writer and keeps the change", () => {
    const box = createOutbox(() => {});
    box.init([], () => {
      throw new Error("disk full");
    });
    box.add(entry(1));
    expect(box.entry(ID(1))?.state).toBe("pending");
  });

  it("calls listeners once per burst", async () => {
    const box = createOutbox();
    box.init([], null);
    let calls = 0;
    box.subscribe(() => calls++);
    box.add(entry(1));
    box.markFailed(ID(1));
    box.setFailReason(ID(1), "timeout");
    await Promise.resolve();
    expect(calls).toBe(1);
  });

  it("resend clears the reason and moves the time", () => {
    const box = createOutbox(() => {});
    box.init([entry(1, { state: "failed", failReason: "timeout" })], null);
    box.markPending(ID(1), 99);
    expect(box.entry(ID(1))).toMatchObject({ state: "pending", createdAt: 99 });
    expect(box.entry(ID(1))?.failReason).toBeUndefined();
  });

  it("an entry is orphaned only when pending, not sent here and held by no other window", () => {
    const box = createOutbox(() => {});
    box.init([entry(1), entry(2), entry(3), entry(4, { state: "failed" })], null);
    box.beginSend(ID(1));
    expect(box.orphanedPendingIds(new Set([ID(2)]))).toEqual([ID(3)]);
    expect(box.beginSend(ID(1))).toBe(false);
  });
});

// Serialises callbacks per lock name, as the browser does across windows.
function fakeLocks(): LockManagerLike & { hold(name: string): () => void } {
  const tails = new Map<string, Promise<unknown>>();
  const held = new Set<string>();
  return {
    request<T>(name: string, fn: () => Promise<T>): Promise<T> {
      const prev = tails.get(name) ?? Promise.resolve();
      const run = prev.then(async () => {
        held.add(name);
        try {
          return await fn();
        } finally {
          held.delete(name);
        }
      });
      tails.set(name, run.catch(() => {}));
      return run;
    },
    async query() {
      return { held: [...held].map((name) => ({ name })) };
    },
    hold(name: string) {
      held.add(name);
      return () => held.delete(name);
    },
  };
}

// One file on disk; reads and writes take a turn of the event loop, and a
// write can be made to fail.
function fakeFile(initial: unknown[] = []) {
  let content = JSON.stringify(initial);
  const state = { failNext: false, writes: 0 };
  return {
    state,
    get: () => JSON.parse(content) as unknown[],
    files: {
      loadOutbox: async () => JSON.parse(content) as unknown[],
      saveOutbox: async (v: unknown[]) => {
        await new Promise((r) => setTimeout(r, 1));
        if (state.failNext) {
          state.failNext = false;
          throw new Error("write failed");
        }
        state.writes++;
        content = JSON.stringify(v);
      },
    },
  };
}

function storageBus() {
  const listeners = new Set<(key: string | null) => void>();
  const values = new Map<string, string>();
  return {
    revisions: {
      getItem: (k: string) => values.get(k) ?? null,
      setItem: (k: string, v: string) => {
        values.set(k, v);
        // Storage events reach the other windows only; each window's
        // binding ignores nothing, so the test wires one bus per window pair.
        for (const l of listeners) l(k);
      },
    },
    listen: (l: (key: string | null) => void) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
  };
}

const settle = async (ms = 20) => new Promise((r) => setTimeout(r, ms));

describe("outbox shared by two windows", () => {
  it("neither window writes over the other's entries and a removal stays removed", async () => {
    const file = fakeFile();
    const locks = fakeLocks();
    const bus = storageBus();
    const boxA = createOutbox();
    const boxB = createOutbox();
    const a = await bindOutbox({ profileId: "p", outbox: boxA, files: file.files, locks, revisions: bus.revisions, listenStorage: bus.listen });
    const b = await bindOutbox({ profileId: "p", outbox: boxB, files: file.files, locks, revisions: bus.revisions, listenStorage: bus.listen });
    boxA.add(entry(1));
    boxB.add(entry(2));
    await Promise.all([a.flush(), b.flush()]);
    await settle();
    expect(file.get().map((e) => (e as OutboxEntry).id).sort()).toEqual([ID(1), ID(2)]);
    expect(boxB.all().map((e) => e.id).sort()).toEqual([ID(1), ID(2)]);
    boxA.remove(ID(1));
    await a.flush();
    await settle();
    expect(file.get().map((e) => (e as OutboxEntry).id)).toEqual([ID(2)]);
    expect(boxB.all().map((e) => e.id)).toEqual([ID(2)]);
    boxB.remove(ID(2));
    await b.flush();
    expect(file.get()).toEqual([]);
  });

  it("a window does not take over another window's running send", async () => {
    const file = fakeFile([entry(1)]);
    const locks = fakeLocks();
    const release = locks.hold(sendLockName(ID(1)));
    const box = createOutbox();
    const binding = await bindOutbox({ profileId: "p", outbox: box, files: file.files, locks, revisions: null, listenStorage: () => () => {} });
    expect(await binding.orphanedPendingIds()).toEqual([]);
    release();
    expect(await binding.orphanedPendingIds()).toEqual([ID(1)]);
  });

  it("a window's own running entry keeps its state when another window writes", async () => {
    const file = fakeFile();
    const locks = fakeLocks();
    const bus = storageBus();
    const boxA = createOutbox();
    const boxB = createOutbox();
    const a = await bindOutbox({ profileId: "p", outbox: boxA, files: file.files, locks, revisions: bus.revisions, listenStorage: bus.listen });
    const b = await bindOutbox({ profileId: "p", outbox: boxB, files: file.files, locks, revisions: bus.revisions, listenStorage: bus.listen });
    // A's send begins as its entry is added (as the composer does).
    boxA.beginSend(ID(1));
    boxA.add(entry(1));
    await a.flush();
    await settle();
    // B believes A's entry failed (an old view) and writes that.
    boxB.markFailed(ID(1));
    await b.flush();
    await settle();
    expect(boxA.entry(ID(1))?.state).toBe("pending");
  });

  it("a failed write is retried with the next change and loses nothing", async () => {
    const file = fakeFile();
    const box = createOutbox();
    const binding = await bindOutbox({ profileId: "p", outbox: box, files: file.files, locks: fakeLocks(), revisions: null, listenStorage: () => () => {} });
    file.state.failNext = true;
    box.add(entry(1));
    expect(await binding.flush()).toBe(false);
    box.add(entry(2));
    expect(await binding.flush()).toBe(true);
    expect(file.get().map((e) => (e as OutboxEntry).id)).toEqual([ID(1), ID(2)]);
  });

  it("writes of one window never overtake each other", async () => {
    let content: unknown[] = [];
    const delays = [30, 1, 1, 1];
    const shared = createSharedIdFile<{ id: string; v: number }>({
      lockName: "l",
      revisionKey: "r",
      idOf: (i) => i.id,
      read: async () => content,
      accept: (raw) => raw as Array<{ id: string; v: number }>,
      save: async (items) => {
        await new Promise((r) => setTimeout(r, delays.shift() ?? 1));
        content = items;
      },
      locks: null,
      revisions: null,
    });
    const writes = [1, 2, 3, 4].map((v) => shared.noteChange([{ id: "x", v }]));
    await Promise.all(writes);
    expect(content).toEqual([{ id: "x", v: 4 }]);
  });
});

describe("orphan rule after each outbox change", () => {
  const quiet = () => () => {};

  it("fails a pending entry nobody sends and spares one another window is sending", async () => {
    const file = fakeFile([entry(1), entry(2)]);
    const locks = fakeLocks();
    locks.hold(sendLockName(ID(2)));
    const box = createOutbox();
    const binding = await bindOutbox({ profileId: "p", outbox: box, files: file.files, locks, revisions: null, listenStorage: quiet });
    box.beginSend(ID(3));
    box.add(entry(3));
    await binding.settled();
    await binding.flush();
    expect(box.all().map((e) => [e.id, e.state])).toEqual([
      [ID(1), "failed"],
      [ID(2), "pending"],
      [ID(3), "pending"],
    ]);
    expect(binding.runningAnywhere(ID(2))).toBe(true);
    expect(binding.runningAnywhere(ID(1))).toBe(false);
  });

  it("a send that finished in another window is not failed and written back by a stale one", async () => {
    const file = fakeFile();
    const locks = fakeLocks();
    const bus = storageBus();
    const boxA = createOutbox();
    const boxB = createOutbox();
    const a = await bindOutbox({ profileId: "p", outbox: boxA, files: file.files, locks, revisions: bus.revisions, listenStorage: quiet });
    boxA.beginSend(ID(1));
    boxA.add(entry(1));
    await a.flush();
    // B saw A's entry while it was pending, then hears nothing more (its
    // storage event is late).
    const b = await bindOutbox({ profileId: "p", outbox: boxB, files: file.files, locks, revisions: null, listenStorage: quiet });
    expect(boxB.entry(ID(1))?.state).toBe("pending");
    await a.holdingSend(ID(1), async () => boxA.remove(ID(1)));
    boxA.endSend(ID(1));
    expect(file.get()).toEqual([]);
    boxB.beginSend(ID(2));
    boxB.add(entry(2));
    await b.settled();
    await b.flush();
    expect(boxB.all().map((e) => e.id)).toEqual([ID(2)]);
    expect(file.get().map((e) => (e as OutboxEntry).id)).toEqual([ID(2)]);
  });

  it("two windows sending at once never fail each other's entries", async () => {
    const file = fakeFile();
    const locks = fakeLocks();
    const bus = storageBus();
    const boxA = createOutbox();
    const boxB = createOutbox();
    const a = await bindOutbox({ profileId: "p", outbox: boxA, files: file.files, locks, revisions: bus.revisions, listenStorage: bus.listen });
    const b = await bindOutbox({ profileId: "p", outbox: boxB, files: file.files, locks, revisions: bus.revisions, listenStorage: bus.listen });
    const finish: Array<() => void> = [];
    const startSend = (box: typeof boxA, binding: typeof a, n: number) => {
      box.beginSend(ID(n));
      box.add(entry(n));
      return binding.holdingSend(ID(n), () => new Promise<void>((r) => finish.push(r)));
    };
    const sendA = startSend(boxA, a, 1);
    await settle();
    const sendB = startSend(boxB, b, 2);
    await settle();
    await Promise.all([a.settled(), b.settled()]);
    for (const box of [boxA, boxB])
      expect(box.all().map((e) => [e.id, e.state])).toEqual([
        [ID(1), "pending"],
        [ID(2), "pending"],
      ]);
    for (const f of finish) f();
    await Promise.all([sendA, sendB]);
  });
});
