import { t, registerTranslations } from "#/i18n/translate";
import { descriptionLooksLikeSecret } from "./description";

export const SECRET_GROUP_NAME_MAX = 40;

registerTranslations({
  "secrets.group.notText": ["分组名称格式不正确，请重新输入", "The group name is not valid; please enter it again"],
  "secrets.group.badCharacters": [
    "分组名称包含不允许的特殊字符或换行，请修改后再试",
    "The group name contains special characters or line breaks that are not allowed; please change it and try again",
  ],
  "secrets.group.tooLong": ["分组名称最多 {max} 个字，请精简后再保存", "Group names have at most {max} characters; please shorten it before saving"],
  "secrets.group.looksLikeSecret": [
    "分组名称疑似包含密钥值，请只填普通分类名（不要把密钥贴在这里）",
    "The group name seems to contain a secret value; enter only a plain category name (do not paste the secret here)",
  ],
});

// Half of a surrogate pair without its other half.
const LONE_SURROGATE = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
// Controls, format marks, line and paragraph separators, every space but the
// ordinary one, and the Hangul fillers that render as nothing.
const REFUSED = /[\p{Cc}\p{Cf}\p{Zl}\p{Zp}\u115F\u1160\u3164\uFFA0]|(?! )\p{Zs}/u;

export type GroupNameCheck = { ok: true; name: string | null } | { ok: false; error: string };

export function validateSecretGroupInput(value: unknown): GroupNameCheck {
  if (typeof value !== "string") return { ok: false, error: t("secrets.group.notText") };
  if (LONE_SURROGATE.test(value) || REFUSED.test(value)) return { ok: false, error: t("secrets.group.badCharacters") };
  const name = value.normalize("NFC").trim();
  if (name === "") return { ok: true, name: null };
  if ([...name].length > SECRET_GROUP_NAME_MAX) return { ok: false, error: t("secrets.group.tooLong", { max: SECRET_GROUP_NAME_MAX }) };
  if (descriptionLooksLikeSecret(name)) return { ok: false, error: t("secrets.group.looksLikeSecret") };
  return { ok: true, name };
}

const folded = (name: string) => name.normalize("NFKC").toLowerCase();

// An existing group the new name would be confused with.
export function findSimilarGroupName(name: string, existing: readonly string[]): string | null {
  const wanted = folded(name);
  return existing.find((other) => folded(other) === wanted) ?? null;
}
