// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";
import { loadPins, savePins, subscribePins, togglePin } from "./pins";

describe("pins changed from more than one place", () => {
  it("a toggle keeps the other pins and tells every listener", () => {
    const heard: Array<string | undefined> = [];
    const stop = subscribePins((profile) => heard.push(profile));
    try {
      savePins("p-toggle", ["other"]);
      expect(togglePin("p-toggle", "codex")).toEqual(["codex", "other"]);
      expect(togglePin("p-toggle", "codex")).toEqual(["other"]);
      expect(loadPins("p-toggle")).toEqual(["other"]);
      expect(heard).toEqual(["p-toggle", "p-toggle", "p-toggle"]);
    } finally {
      stop();
    }
  });

  it("another window's change to a pin list is heard, other keys are not", () => {
    const heard: Array<string | undefined> = [];
    const stop = subscribePins((profile) => heard.push(profile));
    try {
      window.dispatchEvent(new StorageEvent("storage", { key: "ravo_chat_pin_v1:p-other" }));
      window.dispatchEvent(new StorageEvent("storage", { key: "theme_mode_v1" }));
      expect(heard).toEqual([undefined]);
    } finally {
      stop();
    }
  });
});
