import { currentWindowLabel } from "#/platform/bridge/shell";
import { nativeInvoke } from "#/platform/native";
import { connectZoomTo, DesktopZoom } from "./zoom";

// This window's zoom, applied to its web view by the host.
export const desktopZoom = new DesktopZoom((value) =>
  nativeInvoke("plugin:webview|set_webview_zoom", { label: currentWindowLabel() ?? "main", value }),
);

export const connectZoom = (isMac: boolean, isCapturing: () => boolean = () => false) =>
  connectZoomTo(desktopZoom, isMac, isCapturing);
