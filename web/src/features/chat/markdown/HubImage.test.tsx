// @vitest-environment happy-dom
import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HubImage } from "./HubImage";

const hub = vi.hoisted(() => ({ requests: [] as Array<{ url: string; headers: Record<string, string> }>, status: 200 }));
vi.mock("#/hub/http", () => ({
  appFetch: async (url: string, init: { headers: Record<string, string> }) => {
    hub.requests.push({ url, headers: init.headers });
    return new Response(hub.status === 200 ? new Blob(["png"], { type: "image/png" }) : "missing", { status: hub.status });
  },
}));

const cfg = { serverUrl: "http://hub.test", token: "utsv_secret123456" };
const settle = () => act(async () => {});

beforeEach(() => {
  hub.requests = [];
  hub.status = 200;
  let n = 0;
  vi.stubGlobal("URL", Object.assign(URL, { createObjectURL: vi.fn(() => `blob:img-${++n}`), revokeObjectURL: vi.fn() }));
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("HubImage", () => {
  it("fetches the file with the session's header and shows it from a blob address, released on unmount", async () => {
    const view = render(<HubImage cfg={cfg} fileId="f 1/x" alt="shot" maxWidth={300} />);
    await settle();
    expect(hub.requests).toEqual([{ url: "http://hub.test/api/files/f%201%2Fx", headers: expect.objectContaining({ Authorization: "Bearer utsv_secret123456" }) }]);
    const img = view.container.querySelector("img");
    expect(img?.getAttribute("src")).toBe("blob:img-1");
    expect(img?.getAttribute("alt")).toBe("shot");
    view.unmount();
    expect(URL.revokeObjectURL).toHaveBeenCalledWith("blob:img-1");
  });

  it("a refused file shows the placeholder as failed, never the Hub address", async () => {
    hub.status = 404;
    const view = render(<HubImage cfg={cfg} fileId="gone" alt="shot" maxWidth={300} />);
    await settle();
    expect(view.container.querySelector("img")).toBeNull();
    expect(view.container.querySelector('[role="img"]')?.getAttribute("data-state")).toBe("failed");
    expect(URL.createObjectURL).not.toHaveBeenCalled();
  });
});
