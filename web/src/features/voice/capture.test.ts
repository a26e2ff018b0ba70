import { describe, expect, it } from "vitest";
import { micConstraints, micErrorKey, micListView } from "./capture";

const dev = (deviceId: string, label = "Mic " + deviceId) => ({ kind: "audioinput" as MediaDeviceKind, deviceId, label });

describe("micListView", () => {
  it("drops pseudo devices and duplicates, the default always first", () => {
    const view = micListView([dev("default"), dev("communications"), dev("a"), dev("a"), { kind: "videoinput" as MediaDeviceKind, deviceId: "v", label: "cam" }, dev("b", "")].slice(0, 5), "a");
    expect(view.options.map((o) => o.id)).toEqual(["", "a"]);
    expect(view).toMatchObject({ selected: "a", removed: false, needsPermission: false });
  });
  it("a device without a label means the permission is still needed", () => {
    expect(micListView([dev("a"), dev("b", "")], "a")).toMatchObject({ needsPermission: true, selected: "", removed: false });
  });
  it("a chosen device that is gone falls back to the default and says so", () => {
    expect(micListView([dev("a")], "gone")).toMatchObject({ selected: "", removed: true });
  });
});

describe("capture constraints and errors", () => {
  it("asks for one channel with echo cancellation, the device only when chosen", () => {
    expect(micConstraints("")).toEqual({ audio: { channelCount: 1, echoCancellation: true, noiseSuppression: true } });
    expect(micConstraints("x").audio).toMatchObject({ deviceId: { exact: "x" } });
  });
  it.each([
    ["NotAllowedError", "voice.mic.denied"],
    ["NotFoundError", "voice.mic.missing"],
    ["NotReadableError", "voice.mic.failed"],
  ])("%s -> %s", (name, key) => {
    expect(micErrorKey({ name })).toBe(key);
  });
});
