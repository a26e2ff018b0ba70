import { afterEach, describe, expect, it, vi } from "vitest";
import { invoke } from "./invoke";

const shellScope = { __RAVO_SHELL__: { token: "tok", label: "main" }, location: { origin: "ravo://localhost" } };

function answer(status: number, body: BodyInit, type: string) {
  return new Response(body, { status, headers: { "Content-Type": type } });
}

afterEach(() => vi.unstubAllGlobals());

describe("invoke", () => {
  it("posts JSON with the token to the origin's bridge path", async () => {
    const fetchMock = vi.fn(async () => answer(200, '{"ok":1}', "application/json"));
    vi.stubGlobal("fetch", fetchMock);
    await expect(invoke("plugin:window|set_focus", { label: "main" }, shellScope)).resolves.toEqual({ ok: 1 });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("ravo://localhost/__ipc/plugin%3Awindow%7Cset_focus");
    expect(init.method).toBe("POST");
    expect(init.body).toBe('{"label":"main"}');
    expect((init.headers as Record<string, string>)["X-Ravo-Token"]).toBe("tok");
    expect((init.headers as Record<string, string>)["Content-Type"]).toBe("application/json");
  });

  it("sends and receives raw bytes", async () => {
    const fetchMock = vi.fn(async () => answer(200, new Uint8Array([1, 2, 3]), "application/octet-stream"));
    vi.stubGlobal("fetch", fetchMock);
    const bytes = new Uint8Array([9, 8]);
    const back = await invoke<ArrayBuffer>("pooled_fetch_bin", bytes, shellScope);
    expect([...new Uint8Array(back)]).toEqual([1, 2, 3]);
    const [, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(init.body).toBe(bytes);
    expect((init.headers as Record<string, string>)["Content-Type"]).toBe("application/octet-stream");
  });

  it("rejects with exactly the error string", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => answer(400, '"profile not found"', "application/json")));
    await expect(invoke("load_desktop_profile", { profileId: "p" }, shellScope)).rejects.toBe("profile not found");
  });

  it("uses the page's own origin (the browser stand-in serves the same path)", async () => {
    const fetchMock = vi.fn(async () => answer(200, "null", "application/json"));
    vi.stubGlobal("fetch", fetchMock);
    await invoke("list_desktop_profiles", {}, { ...shellScope, location: { origin: "http://127.0.0.1:5173" } });
    expect((fetchMock.mock.calls[0] as unknown as [string])[0]).toBe("http://127.0.0.1:5173/__ipc/list_desktop_profiles");
  });

  it("refuses outside the shell", async () => {
    await expect(invoke("list_desktop_profiles", {}, {})).rejects.toBe("not running in the desktop shell");
  });
});
