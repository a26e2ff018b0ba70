// The model the main window sends to the shell's tray: every agent with
// unread messages, most first.

export interface TrayItem {
  alias: string;
  count: number;
}

export interface TrayModel {
  total: number;
  items: TrayItem[];
}

// The shell reads counts as unsigned 32-bit numbers; a larger one would fail
// every push while that agent stays unread.
export const TRAY_COUNT_MAX = 4294967295;
const clamp = (n: number) => Math.min(n, TRAY_COUNT_MAX);

const zhColl = new Intl.Collator("zh-CN");

export function buildTrayModel(counts: Readonly<Record<string, unknown>>): TrayModel {
  const items: TrayItem[] = [];
  for (const [alias, value] of Object.entries(counts)) {
    if (alias.trim() === "" || typeof value !== "number" || !Number.isFinite(value) || value <= 0) continue;
    const count = Math.floor(value);
    if (count > 0) items.push({ alias, count });
  }
  items.sort((a, b) => b.count - a.count || zhColl.compare(a.alias, b.alias));
  const total = items.reduce((sum, i) => sum + i.count, 0);
  return { total: clamp(total), items: items.map((i) => ({ alias: i.alias, count: clamp(i.count) })) };
}

export function sameTrayModel(a: TrayModel, b: TrayModel): boolean {
  return a.total === b.total && a.items.length === b.items.length && a.items.every((x, i) => x.alias === b.items[i].alias && x.count === b.items[i].count);
}
