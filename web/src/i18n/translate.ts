import { useSyncExternalStore } from "react";
import { languageStore, type Language, type LanguagePreference } from "./language";
import { coreTranslations } from "./tables";

export type TranslationTable = Record<string, readonly [string, string]>;
const table = new Map<string, readonly [string, string]>();
const settingsCopy = new Map<string, number>();
const settingsPairs: Array<readonly [string, string]> = [];

export function registerTranslations(entries: TranslationTable): void {
  for (const [key, pair] of Object.entries(entries)) table.set(key, pair);
}

export function registerSettingsCopy(pairs: ReadonlyArray<readonly [string, string]>): void {
  for (const pair of pairs) {
    if (settingsCopy.has(pair[0])) continue;
    const index = settingsPairs.push(pair) - 1;
    settingsCopy.set(pair[0], index);
    table.set(`settings.copy.${index}`, pair);
  }
}

export function translate(key: string, params: Record<string, unknown> | undefined, language: Language): string {
  const pair = table.get(key);
  const text = pair ? pair[language === "zh" ? 0 : 1] : key;
  if (!params) return text;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => (Object.hasOwn(params, name) ? String(params[name]) : whole));
}

export const t = (key: string, params?: Record<string, unknown>): string => translate(key, params, languageStore.language);

export function settingsPair(chinese: string): readonly [string, string] | undefined {
  const index = settingsCopy.get(chinese);
  return index === undefined ? undefined : settingsPairs[index];
}

export function settingsText(chinese: string): string {
  const index = settingsCopy.get(chinese);
  return index === undefined ? chinese : t(`settings.copy.${index}`);
}

export const setLanguagePreference = (pref: LanguagePreference | string) => languageStore.set(pref);
export const hydrateLanguage = languageStore.hydrate.bind(languageStore);
export const acceptLanguageStorage = languageStore.accept.bind(languageStore);
export const refreshSystemLanguage = languageStore.refreshSystem.bind(languageStore);
export const subscribeLanguage = languageStore.subscribe.bind(languageStore);
export const languageSnapshot = languageStore.snapshot.bind(languageStore);

export function useTranslation() {
  useSyncExternalStore(subscribeLanguage, languageSnapshot);
  return {
    t,
    preference: languageStore.pref,
    language: languageStore.language,
    setLanguagePreference,
  };
}

registerTranslations(coreTranslations);
