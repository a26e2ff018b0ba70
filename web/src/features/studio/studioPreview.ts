// Fetching one screen page for the preview. The page comes from its live
// address only when that is the Hub's own origin; otherwise from the Hub's
// screen endpoint. No redirect is followed, and a page is shown only when the
// Hub says it is the revision asked for.
import { hubHeaders, type HubConfig } from "#/hub/config";
import { hubPath } from "#/hub/path";
import { providerFetch } from "#/hub/providers/transport";
import { withAbortTimer } from "#/hub/timers";
import { commitMatches, usableLiveUrl, type StudioPage } from "./studioAdapter";

// No network, inline script and style only, images from data URLs only, no
// base URL and no form targets.
export const SCREEN_CSP_META = `<meta http-equiv="Content-Security-Policy" content="default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'">`;

// The app page that holds a screen: served with a policy of its own and
// loaded only into a frame sandboxed to scripts.
export const SCREEN_FRAME_URL = "/screen-frame.html";

// What the frame page becomes: the policy goes first, so it holds before
// anything of the screen is read.
export const screenFrameDocument = (html: string) => SCREEN_CSP_META + html;

export type ScreenReply = { ok: true; html: string } | { ok: false };

export function acceptScreenReply(status: number, contentType: string | null, commitHeader: string | null, expected: string): boolean {
  if (status < 200 || status >= 300) return false;
  if (!(contentType ?? "").toLowerCase().startsWith("text/html")) return false;
  return commitMatches(commitHeader, expected);
}

export function screenPageUrl(cfg: Pick<HubConfig, "serverUrl">, page: StudioPage, commit: string): string {
  const live = usableLiveUrl(page.liveUrl, cfg.serverUrl);
  if (live) return live;
  return cfg.serverUrl.replace(/\/+$/, "") + hubPath(["api", "screen", "page"], { id: page.id, path: page.path, commit });
}

export async function fetchScreenPage(cfg: HubConfig, page: StudioPage, commit: string, signal?: AbortSignal): Promise<ScreenReply> {
  const timer = withAbortTimer(12000, signal);
  try {
    const response = await providerFetch(screenPageUrl(cfg, page, commit), { headers: hubHeaders(cfg), signal: timer.signal }, true);
    if (!acceptScreenReply(response.status, response.headers.get("content-type"), response.headers.get("x-page-commit"), commit)) {
      await response.body?.cancel().catch(() => {});
      return { ok: false };
    }
    const bytes = await response.arrayBuffer();
    return { ok: true, html: new TextDecoder("utf-8").decode(bytes) };
  } catch {
    return { ok: false };
  } finally {
    timer.done();
  }
}
