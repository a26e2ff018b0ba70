// The desktop-shell bridge: the only way the interface reaches native code.
export { isDesktopShell } from "#/platform/isDesktopShell";
export { currentWindowLabel, desktopShellPlatform } from "./shell";
export { invoke, type InvokeArgs } from "./invoke";
export { event, EventHub, type ShellEvent, type Unlisten } from "./event";
export { WebviewWindow, getCurrentWindow, webview, app, path, resources } from "./window";
export type { Monitor, PhysicalPosition, PhysicalSize, WebviewWindowOptions } from "./window";
export { FrameworkCommand } from "./commands";
export { pluginFetch } from "./http";
export { updater, processControl, type FoundUpdate, type DownloadEvent } from "./updater";
