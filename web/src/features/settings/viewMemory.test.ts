import { describe, expect, it } from "vitest";
import {
  INITIAL_SETTINGS_VIEW,
  resetSettingsView,
  settingsBackTarget,
  settingsDetailFromQuery,
  takeSettingsRequest,
  withBack,
  withCategory,
  withDetailTaken,
  withRequestedDetail,
  type SettingsView,
} from "./viewMemory";

const at = (patch: Partial<SettingsView>): SettingsView => ({ ...INITIAL_SETTINGS_VIEW, ...patch });

describe("choosing a category", () => {
  it.each([
    ["another category resets the scroll", at({ category: "account", scrollY: 420 }), "about", 0],
    ["the same category keeps it", at({ category: "about", scrollY: 420 }), "about", 420],
  ] as const)("%s", (_, view, key, scrollY) => {
    const next = withCategory(view, key);
    expect(next).toMatchObject({ category: key, page: key, scrollY });
  });
});

describe("a requested detail", () => {
  it.each([
    ["changePassword", "account"],
    ["loginDevices", "account"],
    ["quietHours", "notifications"],
    ["changelog", "about"],
    ["voiceApiKey", "voice"],
  ] as const)("%s selects %s and waits for the page", (detail, parent) => {
    const next = withRequestedDetail(at({ category: "appearance", scrollY: 80 }), detail);
    expect(next).toMatchObject({ category: parent, page: parent, scrollY: 0, pendingDetail: detail, detail: null });
    expect(withDetailTaken(next)).toMatchObject({ detail, pendingDetail: null });
  });

  it("an unknown detail changes nothing", () => {
    const view = at({ category: "appearance" });
    expect(withRequestedDetail(view, "nonsense")).toBe(view);
  });

  it("stays pending until it is taken, however often it is peeked", () => {
    const pending = withRequestedDetail(INITIAL_SETTINGS_VIEW, "changePassword");
    expect(withCategory(pending, "account").pendingDetail).toBe("changePassword");
  });
});

describe("settingsBackTarget", () => {
  it.each([
    [null, null, "none"],
    [null, "changePassword", "none"],
    ["account", null, "page"],
    ["account", "changePassword", "detail"],
    ["about", "changePassword", "page"],
    ["account", "unknown", "page"],
  ] as const)("page %s, detail %s → %s", (page, detail, expected) => {
    expect(settingsBackTarget(page, detail)).toBe(expected);
  });

  it("walks back one step at a time", () => {
    const steps: Array<[string | null, string | null]> = [];
    let view = at({ category: "account", page: "account", detail: "changePassword" });
    for (let i = 0; i < 3; i++) {
      view = withBack(view);
      steps.push([view.page, view.detail]);
    }
    expect(steps).toEqual([
      ["account", null],
      [null, null],
      [null, null],
    ]);
  });
});

describe("settingsDetailFromQuery", () => {
  it.each([
    ["?settings=1&category=account&detail=changePassword", "changePassword"],
    ["?settings=1&detail=%20loginDevices%20", "loginDevices"],
    ["?settings=1&detail=unknown", null],
    ["?settings=1", null],
  ])("%s → %s", (query, expected) => expect(settingsDetailFromQuery(query)).toBe(expected));
});

describe("the window's requests", () => {
  it("applies each generation once, in order, and a reset window starts again", () => {
    resetSettingsView();
    expect([0, 0, 1, 1, 0, 2].map(takeSettingsRequest)).toEqual([true, false, true, false, false, true]);
    resetSettingsView();
    expect(takeSettingsRequest(0)).toBe(true);
  });
});
