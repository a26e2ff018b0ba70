// What a screen holds in memory (a half-typed name, an open editor) would be
// lost when the window crosses the width where the phone and desktop layouts
// swap: each layout renders the screen in a tree of its own, so React starts
// the screen again. A screen keeps such drafts here under a name.
//
// A draft is handed over only across a layout swap: the new instance takes
// the value of the old one, which is still mounted while the new one first
// renders, or, for a part that comes back only later (once its screen has
// read again), the value the old one left when the swap ended it. An editor
// closed and opened again, or a screen left and opened again, starts afresh
// as before.
import { createContext, useContext, useLayoutEffect, useMemo, useRef, useState, type Dispatch, type ReactNode, type SetStateAction } from "react";

type Read = () => unknown;

export class DraftKeeper {
  private readonly holders = new Map<string, Read[]>();
  // Left by instances the swap ended, until the new layout's instance comes.
  private readonly parked = new Map<string, unknown>();
  // True from the render that swaps the layout until that commit is done.
  private swap = false;
  private committed: string | null = null;

  get swapping(): boolean {
    return this.swap;
  }

  // Called while rendering, so that the swap's own unmounts see it.
  render(layout: string): void {
    if (this.committed !== null && this.committed !== layout) this.swap = true;
  }

  commit(layout: string): void {
    this.committed = layout;
    this.swap = false;
  }

  has(key: string): boolean {
    return (this.holders.get(key)?.length ?? 0) > 0 || this.parked.has(key);
  }

  // The newest holder's value: the instance the user last typed into.
  read(key: string): unknown {
    const list = this.holders.get(key);
    return list && list.length > 0 ? list[list.length - 1]() : this.parked.get(key);
  }

  hold(key: string, read: Read): () => void {
    const list = this.holders.get(key) ?? [];
    list.push(read);
    this.holders.set(key, list);
    this.parked.delete(key);
    return () => {
      const at = list.indexOf(read);
      if (at >= 0) list.splice(at, 1);
      if (list.length > 0 || this.holders.get(key) !== list) return;
      this.holders.delete(key);
      if (this.swapping) this.parked.set(key, read());
    };
  }

  // The screen's place is gone for good: nothing it left may come back later.
  dropPlace(place: string): void {
    for (const key of [...this.parked.keys()]) if (key.startsWith(`${place}\u0000`)) this.parked.delete(key);
  }
}

const KeeperContext = createContext<DraftKeeper | null>(null);
const PlaceContext = createContext<string | null>(null);

// One keeper per signed-in window frame; it outlives the layout swap.
export function DraftKeeperProvider({ layout, children }: { layout: string; children: ReactNode }) {
  const [keeper] = useState(() => new DraftKeeper());
  keeper.render(layout);
  useLayoutEffect(() => keeper.commit(layout));
  return <KeeperContext.Provider value={keeper}>{children}</KeeperContext.Provider>;
}

// The screen's place: the account and the screen's subject, so that a draft
// never crosses to another node's page or another account.
export function DraftPlace({ place, children }: { place: string; children: ReactNode }) {
  const keeper = useContext(KeeperContext);
  useLayoutEffect(
    () => () => {
      if (keeper && !keeper.swapping) keeper.dropPlace(place);
    },
    [keeper, place],
  );
  return <PlaceContext.Provider value={place}>{children}</PlaceContext.Provider>;
}

// useState that survives the layout swap. Outside a shell frame it is plain
// state.
export function useLayoutDraft<T>(name: string, initial: T | (() => T)): [T, Dispatch<SetStateAction<T>>] {
  const keeper = useContext(KeeperContext);
  const place = useContext(PlaceContext);
  const key = useMemo(() => (keeper && place !== null ? `${place}\u0000${name}` : ""), [keeper, place, name]);
  const [value, setValue] = useState<T>(() => {
    if (key && keeper!.has(key)) return keeper!.read(key) as T;
    return typeof initial === "function" ? (initial as () => T)() : initial;
  });
  const latest = useRef(value);
  useLayoutEffect(() => {
    latest.current = value;
  }, [value]);
  useLayoutEffect(() => (key ? keeper!.hold(key, () => latest.current) : undefined), [keeper, key]);
  return [value, setValue];
}
