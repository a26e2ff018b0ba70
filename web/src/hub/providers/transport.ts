import { appFetch } from "#/hub/http";
import { pluginFetch as defaultPluginFetch, type PluginFetchInit } from "#/platform/bridge/http";
import { isDesktopShell } from "#/platform/isDesktopShell";

// Credentials are written only to an address that parses as http(s) and
// names no user: user info would be sent to whoever the host part is.
export function providerWriteTransportAllowed(url: string): boolean {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  return (parsed.protocol === "http:" || parsed.protocol === "https:") && parsed.username === "" && parsed.password === "";
}

// A LAN Hub over plain http is supported: the screen warns, the write proceeds.
export function providerHttpWarning(url: string): boolean {
  try {
    return new URL(url).protocol === "http:";
  } catch {
    return false;
  }
}

export class RedirectRefusedError extends Error {
  constructor(readonly status: number) {
    super(`redirect refused (HTTP ${status})`);
    this.name = "RedirectRefusedError";
  }
}

export interface ProviderFetchDeps {
  inShell?: () => boolean;
  pluginFetch?: (url: string, init: PluginFetchInit) => Promise<Response>;
  browserFetch?: (url: string, init: RequestInit) => Promise<Response>;
  poolFetch?: (url: string, init: RequestInit) => Promise<Response>;
}

// `noRedirect`: the request carries a credential, so no redirect may take it
// anywhere. In the shell the http module answers the 3xx itself and the call
// fails before its body is read; in a browser `redirect: "error"` rejects
// (never "manual", whose opaque status 0 would read as a reply). There is no
// fall back to the pooled path, which follows redirects.
export function createProviderFetch(deps: ProviderFetchDeps = {}) {
  const inShell = deps.inShell ?? (() => isDesktopShell());
  const plugin = deps.pluginFetch ?? ((url, init) => defaultPluginFetch(url, init));
  const browser = deps.browserFetch ?? ((url, init) => fetch(url, init));
  const pool = deps.poolFetch ?? ((url, init) => appFetch(url, init));
  return async function providerFetch(url: string, init: RequestInit, noRedirect: boolean): Promise<Response> {
    if (!noRedirect) return pool(url, init);
    if (!inShell()) return browser(url, { ...init, redirect: "error" });
    const response = await plugin(url, { ...init, maxRedirections: 0 });
    if (response.status >= 300 && response.status <= 399) {
      await response.body?.cancel().catch(() => {});
      throw new RedirectRefusedError(response.status);
    }
    return response;
  };
}

export const providerFetch = createProviderFetch();
