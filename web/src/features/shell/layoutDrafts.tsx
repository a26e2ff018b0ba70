// What a screen holds in memory (a half-typed name, an open editor) would be
// lost when the window crosses the width where the phone and desktop layouts
// swap: each layout renders the screen in a tree of its own, so React starts
// the screen again. A screen keeps such drafts here under a name.
//
// A draft lives only while an instance holding it is mounted. The layout
// swap renders the new instance while the old one is still mounted, so the
// new one takes the old one's value over; a screen left and opened again
// later, or an editor closed and opened again, starts afresh as before.
import { createContext, useContext, useLayoutEffect, useMemo, useRef, useState, type Dispatch, type ReactNode, type SetStateAction } from "react";

type Read = () => unknown;

export class DraftKeeper {
  private readonly holders = new Map<string, Read[]>();

  has(key: string): boolean {
    return (this.holders.get(key)?.length ?? 0) > 0;
  }

  // The newest holder's value: the instance the user last typed into.
  read(key: string): unknown {
    const list = this.holders.get(key);
    return list && list.length > 0 ? list[list.length - 1]() : undefined;
  }

  hold(key: string, read: Read): () => void {
    const list = this.holders.get(key) ?? [];
    list.push(read);
    this.holders.set(key, list);
    return () => {
      const at = list.indexOf(read);
      if (at >= 0) list.splice(at, 1);
      if (list.length === 0 && this.holders.get(key) === list) this.holders.delete(key);
    };
  }
}

const KeeperContext = createContext<DraftKeeper | null>(null);
const PlaceContext = createContext<string | null>(null);

// One keeper per signed-in window frame; it outlives the layout swap.
export function DraftKeeperProvider({ children }: { children: ReactNode }) {
  const [keeper] = useState(() => new DraftKeeper());
  return <KeeperContext.Provider value={keeper}>{children}</KeeperContext.Provider>;
}

// The screen's place: the account and the screen's subject, so that a draft
// never crosses to another node's page or another account.
export function DraftPlace({ place, children }: { place: string; children: ReactNode }) {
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
