// Sidebar search over names: a plain substring first, then, once the pinyin
// module has arrived, full pinyin or initials ("xm" finds 项目). The module is
// fetched on the first focus of a search field, never on the first paint.
type PinyinMatch = (text: string, query: string) => number[] | null;

let pinyinMatch: PinyinMatch | null = null;
let loading: Promise<void> | null = null;
const listeners = new Set<() => void>();

// The matcher of the moment, a new function once the module arrived, so
// that memoised rows built with it know to rebuild.
let matcher = (text: string, query: string): boolean => nameMatches(text, query, null);
export const currentMatcher = () => matcher;

function arrived(match: PinyinMatch): void {
  pinyinMatch = match;
  matcher = (text, query) => nameMatches(text, query, match);
  for (const l of [...listeners]) l();
}

async function fetchPinyin(): Promise<void> {
  try {
    const m = await import("pinyin-pro");
    arrived((text, query) => m.match(text, query));
  } catch {
    // Offline or a broken chunk: substring search goes on; a later focus tries again.
    loading = null;
  }
}

export function loadPinyin(): Promise<void> {
  loading ??= fetchPinyin();
  return loading;
}

export function onPinyinReady(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const pinyinReady = (): boolean => pinyinMatch !== null;

export function nameMatches(text: string, rawQuery: string, pinyin: PinyinMatch | null = pinyinMatch): boolean {
  const query = rawQuery.trim().toLowerCase();
  if (!query) return true;
  if (text.toLowerCase().includes(query)) return true;
  if (!pinyin || !/^[a-z\s]+$/.test(query)) return false;
  try {
    return pinyin(text, query.replace(/\s+/g, "")) !== null;
  } catch {
    return false;
  }
}
