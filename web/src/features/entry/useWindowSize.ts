import { useSyncExternalStore } from "react";

export interface WindowSize {
  width: number;
  height: number;
}

const subscribe = (onChange: () => void) => {
  window.addEventListener("resize", onChange);
  return () => window.removeEventListener("resize", onChange);
};

// One object per size: the snapshot must stay the same between resizes.
let last: WindowSize = { width: 0, height: 0 };
const snapshot = (): WindowSize => {
  const { innerWidth: width, innerHeight: height } = window;
  if (width !== last.width || height !== last.height) last = { width, height };
  return last;
};

export function useWindowSize(): WindowSize {
  return useSyncExternalStore(subscribe, snapshot, snapshot);
}
