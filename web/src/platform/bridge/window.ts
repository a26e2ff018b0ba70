import { FrameworkCommand } from "./commands";
import { event, type EventHandler, type Unlisten } from "./event";
import { invoke } from "./invoke";
import { currentWindowLabel } from "./shell";

export interface WebviewWindowOptions {
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  resizable?: boolean;
  decorations?: boolean;
  center?: boolean;
  x?: number;
  y?: number;
  focus?: boolean;
  visible?: boolean;
  backgroundColor?: string;
}

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}
// The host's monitor record, in physical pixels; `workArea` leaves out panels.
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  workArea?: { position: PhysicalPosition; size: PhysicalSize };
  scaleFactor: number;
}

export class WebviewWindow {
  private readonly created: Promise<void>;

  constructor(
    readonly label: string,
    options?: WebviewWindowOptions,
  ) {
    this.created = options
      ? invoke<null>(FrameworkCommand.createWebviewWindow, { options: { ...options, label } }).then(() => {})
      : Promise.resolve();
  }

  // "created" or "error", from the creating call's answer.
  once(kind: "created" | "error", handler: (error?: string) => void): void {
    this.created.then(
      () => kind === "created" && handler(),
      (error: unknown) => kind === "error" && handler(String(error)),
    );
  }

  setFocus(): Promise<void> {
    return invoke(FrameworkCommand.windowSetFocus, { label: this.label });
  }
  show(): Promise<void> {
    return invoke(FrameworkCommand.windowShow, { label: this.label });
  }
  hide(): Promise<void> {
    return invoke(FrameworkCommand.windowHide, { label: this.label });
  }
  close(): Promise<void> {
    return invoke(FrameworkCommand.windowClose, { label: this.label });
  }
  unminimize(): Promise<void> {
    return invoke(FrameworkCommand.windowUnminimize, { label: this.label });
  }
  isVisible(): Promise<boolean> {
    return invoke(FrameworkCommand.windowIsVisible, { label: this.label });
  }
  setBackgroundColor(color: string): Promise<void> {
    return invoke(FrameworkCommand.windowSetBackgroundColor, { label: this.label, color });
  }
  setTitle(value: string): Promise<void> {
    return invoke(FrameworkCommand.windowSetTitle, { label: this.label, value });
  }
  currentMonitor(): Promise<Monitor | null> {
    return invoke(FrameworkCommand.windowCurrentMonitor, { label: this.label });
  }
  scaleFactor(): Promise<number> {
    return invoke(FrameworkCommand.windowScaleFactor, { label: this.label });
  }
  innerSize(): Promise<PhysicalSize> {
    return invoke(FrameworkCommand.windowInnerSize, { label: this.label });
  }
  outerPosition(): Promise<PhysicalPosition> {
    return invoke(FrameworkCommand.windowOuterPosition, { label: this.label });
  }
  isMaximized(): Promise<boolean> {
    return invoke(FrameworkCommand.windowIsMaximized, { label: this.label });
  }
  isMinimized(): Promise<boolean> {
    return invoke(FrameworkCommand.windowIsMinimized, { label: this.label });
  }
  // Own-window events, in physical pixels.
  onMoved(handler: EventHandler<{ x: number; y: number }>): Promise<Unlisten> {
    return event.listen("shell:window-moved", handler);
  }
  onResized(handler: EventHandler<{ width: number; height: number }>): Promise<Unlisten> {
    return event.listen("shell:window-resized", handler);
  }
  onFocusChanged(handler: EventHandler<{ focused: boolean }>): Promise<Unlisten> {
    return event.listen("shell:window-focus", handler);
  }
}

export function getCurrentWindow(): WebviewWindow {
  return new WebviewWindow(currentWindowLabel() ?? "main");
}

export const webview = {
  setZoom(percent: number): Promise<void> {
    return invoke(FrameworkCommand.setWebviewZoom, { value: percent });
  },
};

export const app = {
  getVersion: () => invoke<string>(FrameworkCommand.appVersion),
  getName: () => invoke<string>(FrameworkCommand.appName),
};

export const path = {
  resolveDirectory: (directory: string) => invoke<string>(FrameworkCommand.pathResolveDirectory, { directory }),
  join: (...paths: string[]) => invoke<string>(FrameworkCommand.pathJoin, { paths }),
};

export const resources = {
  close: (rid: number) => invoke<null>(FrameworkCommand.resourcesClose, { rid }),
};
