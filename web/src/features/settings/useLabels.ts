import { useTranslation } from "#/i18n/translate";

// t, and the interface language's half of a [Chinese, English] pair (the
// catalog keeps both halves for the search).
export function useLabels() {
  const { t, language } = useTranslation();
  return { t, language, pick: (zh: string, en: string) => (language === "en" ? en : zh) };
}
