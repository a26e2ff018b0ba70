import { t } from "#/i18n/translate";
import { DARK_BACKGROUND } from "#/theme/colors";
import { NewestPayload, PendingHandOver } from "./handOver";
import { IMAGE_VIEWER_LABEL } from "./labels";
import { appAddress, openOrFocusWindow } from "./openOrFocus";
import { initialWindowRect, measureImage, readRememberedViewerBounds, VIEWER_MIN } from "./windowRect";
import { deferredUnlisten, shellWindowHost, type WindowHost } from "./windowHost";
import "./texts";

export const IMAGE_READY_EVENT = "image-viewer:ready";
export const IMAGE_SHOW_EVENT = "image-viewer:show";
export const IMAGE_CLOSE_EVENT = "image-viewer:close";

// `authUri` images are fetched by the viewer with the account it loads
// itself; `uri` ones are plain addresses. Neither carries a token.
export interface ImageEntry {
  key: string;
  name: string;
  mime?: string;
  save?: unknown;
  authUri?: string;
  uri?: string;
}

export interface ImageWindowPayload {
  v: 1;
  profileId: string | null;
  serverUrl: string;
  title: string;
  images: ImageEntry[];
  index: number;
  at: number;
}

export interface ImageRevoke {
  profileId: string | null;
  serverUrl: string;
}

const PLAIN_URI = /^(?:https?:|data:image\/)/i;

// The conversation's images when the tapped one is among them, else the
// message's; null when the tapped image is in neither.
export function imageWindowPayload(input: {
  profileId?: string | null;
  serverUrl: string;
  title: string;
  tappedKey: string;
  conversationImages: ImageEntry[];
  messageImages: ImageEntry[];
  at: number;
}): ImageWindowPayload | null {
  for (const images of [input.conversationImages, input.messageImages]) {
    const index = images.findIndex((image) => image.key === input.tappedKey);
    if (index >= 0)
      return { v: 1, profileId: input.profileId ?? null, serverUrl: input.serverUrl, title: input.title, images, index, at: input.at };
  }
  return null;
}

// The viewer's reading of a payload: entries without a key and a name, or
// with neither an account image nor a plain address, are dropped.
export function readImageWindowPayload(value: unknown): ImageWindowPayload | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  if (v.v !== 1 || typeof v.serverUrl !== "string" || !Array.isArray(v.images)) return null;
  const images = (v.images as unknown[]).filter((e): e is ImageEntry => {
    if (typeof e !== "object" || e === null) return false;
    const image = e as Record<string, unknown>;
    if (typeof image.key !== "string" || typeof image.name !== "string") return false;
    return typeof image.authUri === "string" || (typeof image.uri === "string" && PLAIN_URI.test(image.uri));
  });
  const index = typeof v.index === "number" && Number.isInteger(v.index) ? v.index : 0;
  return {
    v: 1,
    profileId: typeof v.profileId === "string" ? v.profileId : null,
    serverUrl: v.serverUrl,
    title: typeof v.title === "string" ? v.title : "",
    images,
    index: Math.min(Math.max(index, 0), Math.max(images.length - 1, 0)),
    at: typeof v.at === "number" && Number.isFinite(v.at) ? v.at : 0,
  };
}

export function createImageWindow(
  host: WindowHost,
  deps: {
    now?: () => number;
    warn?: (text: string) => void;
    measure?: typeof measureImage;
    remembered?: typeof readRememberedViewerBounds;
  } = {},
) {
  const warn = deps.warn ?? ((text: string) => console.warn(text));
  const measure = deps.measure ?? measureImage;
  const remembered = deps.remembered ?? readRememberedViewerBounds;
  const handOver = new PendingHandOver<ImageWindowPayload>(host, IMAGE_READY_EVENT, IMAGE_SHOW_EVENT, true, deps.now);

  async function placement(measureUri: string | undefined) {
    const own = host.ownLabel();
    const monitor = own ? await host.currentMonitor(own).catch(() => null) : null;
    const imageSize = measureUri ? await measure(measureUri) : null;
    return initialWindowRect({ monitor, remembered: remembered(), imageSize });
  }

  // True when the viewer window shows the payload; false sends the caller to
  // its in-window viewer.
  async function openImageWindow(payload: ImageWindowPayload, opts: { measureUri?: string } = {}): Promise<boolean> {
    if (!host.inShell()) return false;
    try {
      handOver.store(IMAGE_VIEWER_LABEL, payload);
      await handOver.ensureListening();
      const existing = await host.exists(IMAGE_VIEWER_LABEL);
      const rect = existing ? null : await placement(opts.measureUri);
      const result = await openOrFocusWindow(host, {
        label: IMAGE_VIEWER_LABEL,
        unminimize: true,
        onExisting: () => host.emitTo(IMAGE_VIEWER_LABEL, IMAGE_SHOW_EVENT, payload),
        options: {
          url: appAddress({ imageViewer: "1" }),
          title: t("windows.imageViewer.title"),
          ...(rect ?? { width: 1000, height: 760, center: true }),
          minWidth: VIEWER_MIN.width,
          minHeight: VIEWER_MIN.height,
          resizable: true,
          decorations: true,
          backgroundColor: DARK_BACKGROUND,
          focus: true,
        },
      });
      if (result.kind === "focused" || result.kind === "created") return true;
      warn("[image-window] create failed, using the in-app viewer");
      return false;
    } catch {
      warn("[image-window] unavailable, using the in-app viewer");
      return false;
    }
  }

  // In the viewer window.
  function subscribeImageWindow(handlers: { onShow: (payload: ImageWindowPayload) => void; onRevoke: (revoke: ImageRevoke) => void }): () => void {
    if (!host.inShell()) return () => {};
    const label = host.ownLabel();
    const newest = new NewestPayload();
    const showing = host.listen<unknown>(IMAGE_SHOW_EVENT, (value) => {
      const payload = readImageWindowPayload(value);
      if (payload && newest.accept(payload.at)) handlers.onShow(payload);
    });
    const revoking = host.listen<unknown>(IMAGE_CLOSE_EVENT, (value) => {
      const v = value as Partial<ImageRevoke> | null;
      if (v && typeof v.serverUrl === "string")
        handlers.onRevoke({ profileId: typeof v.profileId === "string" ? v.profileId : null, serverUrl: v.serverUrl });
    });
    return deferredUnlisten(
      Promise.allSettled([showing, revoking]).then(async (settled) => {
        const unlistens = settled.flatMap((s) => (s.status === "fulfilled" ? [s.value] : []));
        const unlistenAll = () => unlistens.forEach((u) => u());
        if (unlistens.length < settled.length) {
          unlistenAll();
          return;
        }
        await host.emit(IMAGE_READY_EVENT, { label }).catch(() => {});
        return unlistenAll;
      }),
    );
  }

  // The viewer drops the images of an account that is no longer shown.
  async function closeImageWindowFor(account: { profileId?: string | null; serverUrl: string }): Promise<void> {
    if (!host.inShell()) return;
    await host
      .emitTo(IMAGE_VIEWER_LABEL, IMAGE_CLOSE_EVENT, { profileId: account.profileId ?? null, serverUrl: account.serverUrl })
      .catch(() => {});
  }

  return { openImageWindow, subscribeImageWindow, closeImageWindowFor };
}

export const { openImageWindow, subscribeImageWindow, closeImageWindowFor } = createImageWindow(shellWindowHost);
