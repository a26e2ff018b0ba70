// The detail's texts: a key, or a Chinese source text one of the pure rules
// returned, shown in the interface language.
import { detailKeyOf } from "#/i18n/tables/taskDetail";
import "#/i18n/tables/taskDetailMore";
import { t } from "#/i18n/translate";
import { taskText } from "../texts";

export function dt(keyOrZh: string, params?: Record<string, unknown>): string {
  if (/^[a-zA-Z]+\./.test(keyOrZh)) return t(keyOrZh, params);
  const key = detailKeyOf(keyOrZh);
  return key ? t(key, params) : taskText(keyOrZh, params);
}
