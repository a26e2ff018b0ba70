// The task screens' texts: registered once, and `taskText`, which shows a
// Chinese source text (a Part's own words or a Hub client message) in the
// interface language.
import { REQ_HUB, TASK_COPY, taskTranslations } from "#/i18n/tables/tasks";
import { registerTranslations, t } from "#/i18n/translate";

registerTranslations(taskTranslations);

const keyOf = new Map<string, string>();
for (const [i, pair] of Object.entries(TASK_COPY)) keyOf.set(pair[0], `tasks.copy.${i}`);
for (const [k, pair] of Object.entries(REQ_HUB)) if (!keyOf.has(pair[0])) keyOf.set(pair[0], `reqHub.${k}`);

// A source text not in the tables is shown as it is.
export function taskText(zh: string, params?: Record<string, unknown>): string {
  const key = keyOf.get(zh);
  if (key) return t(key, params);
  if (!params) return zh;
  return zh.replace(/\{(\w+)\}/g, (whole, name: string) => (Object.hasOwn(params, name) ? String(params[name]) : whole));
}

// A message kept in state as its source text, so that it follows a change
// of language; a parameter may be a message itself.
export interface Msg {
  text: string;
  params?: Record<string, string | number | Msg>;
}

export function renderMsg(m: Msg): string {
  if (!m.params) return taskText(m.text);
  const params: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(m.params)) params[k] = typeof v === "object" ? renderMsg(v) : v;
  return taskText(m.text, params);
}

export const COLUMN_TEXT = { pool: "需求池", doing: "进行中", done: "完成", abandoned: "废弃" } as const;
