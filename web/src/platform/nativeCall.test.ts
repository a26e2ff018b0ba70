import { describe, expect, it } from "vitest";
import type { NativeInvoke } from "./native";

// The checks here are made by `tsc`: each marked call must fail to compile,
// so a typing that let it through fails the type check.
describe("native calls", () => {
  it("are typed against the program's command table", async () => {
    const calls: unknown[][] = [];
    const invoke: NativeInvoke = async (...call) => {
      calls.push(call);
      return null as never;
    };
    await invoke("load_desktop_profile", { profileId: "p" });
    await invoke("list_desktop_profiles");
    await invoke("local_daemon_scan_for_hub");
    await invoke("update_desktop_profile", { profileId: "p", serverUrl: "u", displayName: null });
    await invoke("pooled_fetch_bin", new Uint8Array([1]));
    await invoke("plugin:window|set_focus", { label: "main" });
    await invoke("plugin:http|fetch", new Uint8Array([1]));
    // @ts-expect-error a command the program does not have
    await invoke("load_desktop_profiles", { profileId: "p" });
    // @ts-expect-error a key the command does not read
    await invoke("load_desktop_profile", { profileID: "p" });
    // @ts-expect-error a key beside the ones it reads
    await invoke("mark_desktop_profile_requires_reauth", { profileId: "p", required: true, force: true });
    // @ts-expect-error a required key left out
    await invoke("load_desktop_profile");
    // @ts-expect-error a key for a command that reads none
    await invoke("list_desktop_profiles", { profileId: "p" });
    // @ts-expect-error a flag given as text
    await invoke("mark_desktop_profile_requires_reauth", { profileId: "p", required: "yes" });
    // @ts-expect-error bytes for a command that reads JSON
    await invoke("load_desktop_profile", new Uint8Array([1]));
    // @ts-expect-error bytes for a framework command that reads JSON
    await invoke("plugin:http|fetch_send", new Uint8Array([1]));
    // @ts-expect-error a framework command no window is granted
    await invoke("plugin:window|set_focuss", { label: "main" });
    expect(calls).toHaveLength(16);
  });
});
