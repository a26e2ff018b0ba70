import type { FrameworkCommandName } from "../generated/commands";

// The framework commands the interface calls, by their bridge names.
export const FrameworkCommand = {
  eventListen: "plugin:event|listen",
  eventUnlisten: "plugin:event|unlisten",
  eventEmit: "plugin:event|emit",
  eventEmitTo: "plugin:event|emit_to",
  createWebviewWindow: "plugin:webview|create_webview_window",
  getAllWebviews: "plugin:webview|get_all_webviews",
  setWebviewZoom: "plugin:webview|set_webview_zoom",
  windowSetFocus: "plugin:window|set_focus",
  windowShow: "plugin:window|show",
  windowHide: "plugin:window|hide",
  windowClose: "plugin:window|close",
  windowUnminimize: "plugin:window|unminimize",
  windowIsVisible: "plugin:window|is_visible",
  windowSetBackgroundColor: "plugin:window|set_background_color",
  windowSetAlwaysOnTop: "plugin:window|set_always_on_top",
  appVersion: "plugin:app|version",
  appName: "plugin:app|name",
  pathResolveDirectory: "plugin:path|resolve_directory",
  pathJoin: "plugin:path|join",
  resourcesClose: "plugin:resources|close",
} as const satisfies Record<string, FrameworkCommandName>;
