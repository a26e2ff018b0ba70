import { describe, expect, it } from "vitest";
import { coreTranslations } from "#/i18n/tables";
import { translate, type TranslationTable } from "#/i18n/translate";
import { callTranslations } from "./call";
import { chatTranslations } from "./chat";
import { chatOnlyMeTranslations } from "./chatOnlyMe";
import { CHAT_KEY_FAMILIES, CHAT_ONLY_ME_KEYS } from "./keyList.fixture";
import { CHAT_TEXT_TABLES } from "./register";
import { speechTranslations } from "./speech";

const tables: ReadonlyArray<readonly [string, TranslationTable]> = [
  ["chat", chatTranslations],
  ["only me", chatOnlyMeTranslations],
  ["call", callTranslations],
  ["speech", speechTranslations],
];
const everyPair = tables.flatMap(([, table]) => Object.entries(table));
const placeholders = (text: string) => [...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]).sort();
const listedChatKeys = CHAT_KEY_FAMILIES.flatMap(([prefix, names]) => names.trim().split(/\s+/).map((name) => prefix + name));
const sorted = (keys: Iterable<string>) => [...keys].sort();

describe("chat text tables", () => {
  it.each([
    ["chat", chatTranslations, listedChatKeys],
    ["only me", chatOnlyMeTranslations, CHAT_ONLY_ME_KEYS],
  ] as const)("the %s table holds exactly the listed keys", (_, table, listed) => {
    expect(sorted(Object.keys(table))).toEqual(sorted(new Set(listed)));
  });

  it.each([
    ["call", callTranslations, /^call\./],
    ["speech", speechTranslations, /^(hubVoice|speech)\./],
    ["only me", chatOnlyMeTranslations, /^chat\.(myTasks|onlyMe)\./],
  ] as const)("every key of the %s table carries its own prefixes", (_, table, prefix) => {
    expect(Object.keys(table).filter((key) => !prefix.test(key))).toEqual([]);
  });

  it("every pair has a Chinese and an English text, neither blank", () => {
    const blank = everyPair.filter(([, pair]) => pair.length !== 2 || pair.some((text) => text.trim() === ""));
    expect(blank.map(([key]) => key)).toEqual([]);
  });

  it("both texts of a pair use the same placeholder words, and a brace is only ever part of one", () => {
    const differing = everyPair.filter(([, [zh, en]]) => placeholders(zh).join() !== placeholders(en).join());
    expect(differing.map(([key]) => key)).toEqual([]);
    const stray = everyPair.filter(([, pair]) => pair.some((text) => /[{}]/.test(text.replace(/\{\w+\}/g, ""))));
    expect(stray.map(([key]) => key)).toEqual([]);
  });

  it("a text that joins another with a leading blank has it in both languages", () => {
    const uneven = everyPair.filter(([, [zh, en]]) => zh.startsWith(" ") !== en.startsWith(" ") || zh.endsWith(" ") !== en.endsWith(" "));
    expect(uneven.map(([key]) => key)).toEqual([]);
  });

  it("no two tables share a key, nor a chat table a key of the foundation", () => {
    const owners = new Map<string, string[]>();
    for (const [name, table] of [...tables, ["core", coreTranslations] as const])
      for (const key of Object.keys(table)) owners.set(key, [...(owners.get(key) ?? []), name]);
    expect([...owners].filter(([, names]) => names.length > 1)).toEqual([]);
  });

  it("once registered, every key looks up its own pair in both languages", () => {
    expect(CHAT_TEXT_TABLES).toHaveLength(tables.length);
    const shadowed = everyPair.filter(([key, [zh, en]]) => translate(key, undefined, "zh") !== zh || translate(key, undefined, "en") !== en);
    expect(shadowed.map(([key]) => key)).toEqual([]);
  });
});
