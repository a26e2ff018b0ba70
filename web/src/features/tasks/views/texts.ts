// The views' texts, registered once; `listTimeText` shows a list time.
import { taskViewTranslations } from "#/i18n/tables/taskViews";
import { registerTranslations, t } from "#/i18n/translate";
import type { Msg } from "../texts";

registerTranslations(taskViewTranslations);

export const vt = (key: string, params?: Record<string, unknown>): string => t(key, params);

const LIST_TIME_KEYS: Record<string, string> = { 刚刚: "tlist.just", "{count} 分钟前": "tlist.minutes", "{count} 小时前": "tlist.hours", "昨天 {time}": "tlist.yesterday" };

export const listTimeText = (m: Msg): string => (LIST_TIME_KEYS[m.text] ? t(LIST_TIME_KEYS[m.text], m.params) : m.text);

export const mdText = (m: number, d: number): string => t("cal.md", { m, d });
