// Pinyin initials of agent names ("zs" finds 张三). The pinyin module is the
// task sidebar's chunk, fetched on the first search focus, never with the
// list; until it arrives only the text itself matches.
type Initials = (alias: string) => string;

let compute: Initials | null = null;
let loading: Promise<void> | null = null;
const memo = new Map<string, string>();
const listeners = new Set<() => void>();

export function loadPinyinInitials(): Promise<void> {
  loading ??= import("pinyin-pro").then(
    (m) => {
      compute = (alias) => m.pinyin(alias, { pattern: "first", toneType: "none", type: "array", nonZh: "consecutive" }).join("").replace(/\s+/g, "");
      memo.clear();
      for (const l of [...listeners]) l();
    },
    () => {
      // Offline or a broken chunk: a later focus tries again.
      loading = null;
    },
  );
  return loading;
}

export function onPinyinInitials(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// "" while the module is not there, or for a name without Han characters.
export function aliasInitials(alias: string): string {
  if (!compute || !/\p{Script=Han}/u.test(alias)) return "";
  let hit = memo.get(alias);
  if (hit === undefined) {
    try {
      hit = compute(alias).toLocaleLowerCase("zh-CN");
    } catch {
      hit = "";
    }
    memo.set(alias, hit);
  }
  return hit;
}
