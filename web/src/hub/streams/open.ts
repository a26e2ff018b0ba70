import { isDesktopShell } from "#/platform/isDesktopShell";
import { HUB_USER_TOKEN_PREFIX } from "#/platform/tokenPrefixes";
import { hubHeaders, type HubConfig } from "../config";
import { hubPath } from "../path";
import { openDesktopStream, type DesktopStreamOptions, type StreamKind } from "./desktopTransport";
import type { CloseStream, StreamHandlers } from "./sse";
import { openXhrStream, type StreamXhr } from "./xhrTransport";

export const USER_STREAM_REFUSED = "user_token_or_network_required";

export interface OpenStreamOptions extends DesktopStreamOptions {
  inShell?: () => boolean;
  createXhr?: () => StreamXhr;
}

const baseUrl = (serverUrl: string) => serverUrl.replace(/\/$/, "");

export const userEventStreamUrl = (serverUrl: string, networkId: string): string =>
  baseUrl(serverUrl) + hubPath(["events", "users", "me"], { network_id: networkId });

export const networkEventStreamUrl = (serverUrl: string, networkId: string): string => serverUrl + hubPath(["events", "network", networkId]);

// The user stream carries one person's messages: a node or agent token has no
// business opening it.
export const canOpenUserEventStream = (cfg: Pick<HubConfig, "token" | "networkId">): boolean =>
  !!cfg.networkId && typeof cfg.token === "string" && cfg.token.startsWith(HUB_USER_TOKEN_PREFIX);

function openStream(kind: StreamKind, cfg: HubConfig, url: string, handlers: StreamHandlers, options: OpenStreamOptions): CloseStream {
  if ((options.inShell ?? isDesktopShell)()) return openDesktopStream(kind, cfg, handlers, options);
  return openXhrStream(
    {
      url,
      headers: { ...hubHeaders(cfg), Accept: "text/event-stream" },
      foldCrLf: kind === "user",
      stampArrival: kind === "network",
      createXhr: options.createXhr,
      timers: options.timers,
      now: options.now,
    },
    handlers,
  );
}

export function openNetworkEventStream(cfg: HubConfig, networkId: string, handlers: StreamHandlers, options: OpenStreamOptions = {}): CloseStream {
  return openStream("network", { ...cfg, networkId }, networkEventStreamUrl(cfg.serverUrl, networkId), handlers, options);
}

export function openUserEventStream(cfg: HubConfig, handlers: StreamHandlers, options: OpenStreamOptions = {}): CloseStream {
  if (!canOpenUserEventStream(cfg)) {
    handlers.onState?.("disconnected", USER_STREAM_REFUSED);
    return () => {};
  }
  return openStream("user", cfg, userEventStreamUrl(cfg.serverUrl, cfg.networkId ?? ""), handlers, options);
}
