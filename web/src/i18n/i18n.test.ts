import { describe, expect, it, vi } from "vitest";
import { LanguageStore, languageOfLocale } from "./language";
import { registerSettingsCopy, registerTranslations, settingsText, translate } from "./translate";

describe("language", () => {
  it.each([
    ["zh", "zh"],
    ["zh-CN", "zh"],
    ["ZH_tw", "zh"],
    ["en-zh", "en"],
    ["", "en"],
    ["fr-FR", "en"],
  ])("locale %j resolves to %s", (locale, expected) => {
    expect(languageOfLocale(locale)).toBe(expected);
  });

  it("a throwing reader is English; refresh tells listeners only when the snapshot changes", () => {
    let locale: string | Error = new Error("no Intl");
    const store = new LanguageStore(() => {
      if (locale instanceof Error) throw locale;
      return locale;
    }, null);
    expect(store.snapshot()).toBe("system:en");
    const heard = vi.fn();
    store.subscribe(heard);
    locale = "en-GB";
    store.refreshSystem();
    locale = "zh_TW";
    store.refreshSystem();
    expect(heard).toHaveBeenCalledTimes(1);
    expect(store.language).toBe("zh");
  });

  it("hydration does not override a choice made meanwhile, and a failing loader is nothing", async () => {
    const store = new LanguageStore(() => "en", "zh");
    let release!: (v: string) => void;
    const pending = store.hydrate(() => new Promise<string>((r) => (release = r)));
    store.set("en");
    release("zh");
    await pending;
    expect(store.pref).toBe("en");
    await store.hydrate(() => Promise.reject(new Error("x")));
    expect(store.pref).toBe("en");
    const persist = vi.fn();
    await store.hydrate(() => "zh", persist);
    store.set("klingon");
    expect(store.pref).toBe("system");
    expect(persist).toHaveBeenCalledWith("system");
  });
});

describe("translation", () => {
  registerTranslations({ "x.greet": ["你好 {name}", "Hello {name}, {missing} {n}"] });
  registerTranslations({ "x.greet2": ["再见", "Bye"] });
  registerTranslations({ "x.proto": ["{constructor}{toString} {hasOwnProperty}", "{constructor} {__proto__}"] });
  it.each([
    ["x.greet", { name: "A", n: 0 }, "en", "Hello A, {missing} 0"],
    ["x.greet", { name: "A" }, "zh", "你好 A"],
    ["x.none", { name: "A" }, "en", "x.none"],
    // A value is put in as it is: no replacement patterns, and no second pass over what it brought.
    ["x.greet", { name: "$& $1 $$", n: "$`" }, "en", "Hello $& $1 $$, {missing} $`"],
    ["x.greet", { name: "{n}", n: "{missing}" }, "en", "Hello {n}, {missing} {missing}"],
    ["x.greet", { name: "{name}" }, "zh", "你好 {name}"],
    // Words that every object inherits are not parameters.
    ["x.proto", {}, "zh", "{constructor}{toString} {hasOwnProperty}"],
    ["x.proto", { constructor: "C" }, "en", "C {__proto__}"],
  ] as const)("%s %j %s", (key, params, lang, expected) => {
    expect(translate(key, params, lang)).toBe(expected);
  });
  it("looks up settings copy by its Chinese text", () => {
    registerSettingsCopy([["通用", "General"]]);
    expect(["通用", "未登记"].map(settingsText)).toEqual([expect.any(String), "未登记"]);
  });
});
