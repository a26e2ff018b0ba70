// The image viewer: fitted view, zoom around the pointer, panning within
// bounds, keys, copy and save. The window page and the in-page overlay
// share it; Hub images load with the account as blob: addresses.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { invoke } from "#/platform/bridge";
import { FrameworkCommand } from "#/platform/bridge/commands";
import { isDesktopShell } from "#/platform/isDesktopShell";
import type { ImageEntry } from "#/platform/windows/imageWindow";
import { authorizedFileUrl, fetchFileBlob, saveFileInBrowser, saveFileNatively } from "../attachments/hubFiles";
import { isDoubleTap, pinchView, releaseOutcome, type PinchStart, type Point, type Tap } from "./gestures";
import { acceptsViewerAddress, fitView, panView, toggleFitActual, wheelZoom, windowKeyAction, zoomAt, zoomPercent, type Size, type View } from "./model";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import "../attachments/texts";

type Load = { kind: "loading" } | { kind: "ready"; url: string } | { kind: "failed"; text: string };

async function copyImage(img: HTMLImageElement): Promise<void> {
  const canvas = document.createElement("canvas");
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no canvas");
  ctx.drawImage(img, 0, 0);
  const blob = await new Promise<Blob | null>((r) => canvas.toBlob(r, "image/png"));
  if (!blob) throw new Error("encode");
    // Raw PNG bytes: the command takes the body as it is.
  await (invoke as (cmd: string, args: Uint8Array) => Promise<unknown>)(FrameworkCommand.clipboardWriteImage, new Uint8Array(await blob.arrayBuffer()));
}

export function ImageViewer({ cfg, images, index: startIndex, onClose, accountError }: { cfg: HubConfig | null; images: ImageEntry[]; index: number; onClose(): void; accountError?: string | null }) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(startIndex);
  const [fetched, setFetched] = useState<{ key: string; load: Load } | null>(null);
  // The view belongs to one image at one natural size.
  const [shown, setShown] = useState<{ key: string; natural: Size; view: View } | null>(null);
  const [toast, setToast] = useState<string | null>(null);
  const [box, setBox] = useState<Size>({ width: 1, height: 1 });
  const [dragging, setDragging] = useState(false);
  const stage = useRef<HTMLDivElement>(null);
  const drag = useRef<{ x: number; y: number } | null>(null);
  const fingers = useRef(new Map<number, Point>());
  const pinch = useRef<PinchStart | null>(null);
  const press = useRef<Tap | null>(null);
  const lastTap = useRef<Tap | null>(null);
  const lastKind = useRef("");
  const boxRef = useRef(box);
  const image = images[index];
  const key = image ? `${index}|${image.key}` : "";

  useEffect(() => {
    const el = stage.current;
    if (!el) return;
    const ro = new ResizeObserver(() => {
      const next = { width: el.clientWidth || 1, height: el.clientHeight || 1 };
      boxRef.current = next;
      setBox(next);
      setShown((s) => (s ? { ...s, view: fitView(s.natural, next) } : s));
    });
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  // What can be said without asking the Hub.
  let early: Load | null = null;
  if (image) {
    if (accountError) early = { kind: "failed", text: accountError };
    else if (image.uri && !image.authUri) early = { kind: "ready", url: image.uri };
    else if (!cfg || !image.authUri || !acceptsViewerAddress(image.authUri, cfg.serverUrl)) early = { kind: "failed", text: t("chat.viewer.notOwnAccount") };
  }
  const needsFetch = !!image && !early;
  useEffect(() => {
    if (!needsFetch || !cfg || !image?.authUri) return;
    let alive = true;
    authorizedFileUrl(cfg, image.authUri).then(
      (url) => alive && setFetched({ key, load: { kind: "ready", url } }),
      () => alive && setFetched({ key, load: { kind: "failed", text: t("chat.viewer.loadFailed", { name: image.name }) } }),
    );
    return () => {
      alive = false;
    };
  }, [cfg, image, key, needsFetch, t]);
  const load: Load = early ?? (fetched?.key === key ? fetched.load : { kind: "loading" });
  const current = shown?.key === key ? shown : null;
  const view = current?.view ?? null;
  const natural = current?.natural ?? { width: 1, height: 1 };
  const setView = (next: View) => setShown((s) => (s && s.key === key ? { ...s, view: next } : s));
  const onImageLoad = (e: { currentTarget: HTMLImageElement }) => {
    const n = { width: e.currentTarget.naturalWidth || 1, height: e.currentTarget.naturalHeight || 1 };
    setShown({ key, natural: n, view: fitView(n, boxRef.current) });
  };

  const flash = (text: string) => {
    setToast(text);
    setTimeout(() => setToast((now) => (now === text ? null : now)), 2200);
  };

  const step = (d: number) => setIndex((i) => Math.min(images.length - 1, Math.max(0, i + d)));

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const action = windowKeyAction(e);
      if (!action) return;
      e.preventDefault();
      const v = view;
      if (action === "close") onClose();
      else if (action === "prev") step(-1);
      else if (action === "next") step(1);
      else if (action === "copy") {
        const el = stage.current?.querySelector("img");
        if (el && load.kind === "ready")
          copyImage(el).then(
            () => flash(t("chat.viewer.copied")),
            (error) => flash(t("chat.viewer.copyFailed", { error: typeof error === "string" ? error : error instanceof Error ? error.message : String(error) })),
          );
      } else if (v) {
        if (action === "fit") setView(fitView(natural, box));
        else if (action === "actual") setView(toggleFitActual(fitView(natural, box), natural, box));
        else setView(zoomAt(v, v.scale * (action === "zoomIn" ? 1.25 : 0.8), box.width / 2, box.height / 2, natural, box));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  async function save() {
    if (!image) return;
    try {
      const blob = image.authUri && cfg ? await fetchFileBlob(cfg, image.authUri) : await (await fetch(image.uri as string)).blob();
      if (!isDesktopShell()) return saveFileInBrowser(image.name, blob);
      const out = await saveFileNatively(image.name, blob, { direct: false, title: t("chat.file.nativeHint") });
      if (out.kind === "saved") flash(t("chat.attach.savedTo", { path: out.path }));
      else if (out.kind === "failed") flash(t("chat.attach.saveFailed", { error: out.error }));
    } catch (error) {
      flash(t("chat.attach.saveFailed", { error: error instanceof Error ? error.message : String(error) }));
    }
  }

  const at = (e: ReactPointerEvent): Point => {
    const r = stage.current?.getBoundingClientRect();
    return { x: e.clientX - (r?.left ?? 0), y: e.clientY - (r?.top ?? 0) };
  };
  const onDown = (e: ReactPointerEvent) => {
    e.currentTarget.setPointerCapture(e.pointerId);
    lastKind.current = e.pointerType;
    fingers.current.set(e.pointerId, at(e));
    if (fingers.current.size === 2 && view) {
      const [a, b] = [...fingers.current.values()];
      pinch.current = { view, a, b };
      drag.current = null;
      press.current = null;
      return;
    }
    drag.current = { x: e.clientX, y: e.clientY };
    press.current = { x: e.clientX, y: e.clientY, at: e.timeStamp };
    setDragging(true);
  };
  const onMove = (e: ReactPointerEvent) => {
    if (fingers.current.has(e.pointerId)) fingers.current.set(e.pointerId, at(e));
    if (pinch.current && fingers.current.size >= 2) {
      const [a, b] = [...fingers.current.values()];
      setView(pinchView(pinch.current, a, b, natural, box));
      return;
    }
    if (!drag.current || !view) return;
    const dx = e.clientX - drag.current.x;
    const dy = e.clientY - drag.current.y;
    drag.current = { x: e.clientX, y: e.clientY };
    setView(panView(view, dx, dy, natural, box));
  };
  const onUp = (e: ReactPointerEvent) => {
    fingers.current.delete(e.pointerId);
    drag.current = null;
    setDragging(false);
    if (pinch.current) {
      // The other finger lifting later must not read as a swipe.
      if (fingers.current.size < 2) pinch.current = null;
      return;
    }
    const start = press.current;
    press.current = null;
    if (!start || e.pointerType !== "touch" || !view) return;
    // A zoomed picture pans; only the fitted one swipes.
    const zoomed = view.scale > fitView(natural, box).scale + 1e-6;
    const outcome = releaseOutcome({ dx: e.clientX - start.x, dy: e.clientY - start.y, ms: e.timeStamp - start.at, width: box.width });
    if (outcome === "tap") {
      const tap: Tap = { x: e.clientX, y: e.clientY, at: e.timeStamp };
      if (isDoubleTap(lastTap.current, tap)) {
        lastTap.current = null;
        setView(toggleFitActual(view, natural, box));
      } else lastTap.current = tap;
    } else if (!zoomed && outcome === "close") onClose();
    else if (!zoomed && (outcome === "prev" || outcome === "next")) step(outcome === "next" ? 1 : -1);
  };

  const bar = { border: "1px solid rgba(255,255,255,0.18)", background: "rgba(255,255,255,0.08)", color: "#F3F4F6", borderRadius: 8, padding: "5px 10px", font: "inherit", fontSize: 12.5, cursor: "pointer" } as const;
  return (
    <div data-testid="image-viewer" data-state={load.kind} style={{ position: "fixed", inset: 0, display: "flex", flexDirection: "column", background: "#0B0F17", color: "#F3F4F6", zIndex: 1000, fontFamily: UI_FONT_FAMILY }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "10px 14px", borderBottom: "1px solid rgba(255,255,255,0.08)" }}>
        <span data-testid="image-viewer-name" style={{ fontSize: 13.5, fontWeight: 600, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", maxWidth: "40%" }}>
          {image?.name ?? ""}
        </span>
        {images.length > 1 ? <span style={{ fontSize: 12, color: "#9CA3AF" }}>{`${index + 1}/${images.length}`}</span> : null}
        <span style={{ flex: 1 }} />
        <span data-testid="image-viewer-zoom" style={{ fontSize: 12, color: "#9CA3AF", minWidth: 44, textAlign: "right" }}>
          {view ? zoomPercent(view) : ""}
        </span>
        <button type="button" style={bar} onClick={() => view && setView(zoomAt(view, view.scale * 0.8, box.width / 2, box.height / 2, natural, box))} aria-label={t("chat.viewer.zoomOut")}>
          −
        </button>
        <button type="button" style={bar} onClick={() => view && setView(zoomAt(view, view.scale * 1.25, box.width / 2, box.height / 2, natural, box))} aria-label={t("chat.viewer.zoomIn")}>
          +
        </button>
        <button type="button" style={bar} onClick={() => setView(fitView(natural, box))}>
          {t("chat.viewer.fit")}
        </button>
        <button type="button" style={bar} onClick={() => void save()}>
          {t("chat.viewer.downloadOriginal")}
        </button>
        <button type="button" style={bar} onClick={onClose} aria-label={t("chat.viewer.close")}>
          ✕
        </button>
      </div>
      <div
        ref={stage}
        data-testid="image-viewer-stage"
        onPointerDown={onDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onUp}
        onWheel={(e) => view && setView(wheelZoom(view, { deltaY: e.deltaY, deltaMode: e.deltaMode, x: e.clientX - (stage.current?.getBoundingClientRect().left ?? 0), y: e.clientY - (stage.current?.getBoundingClientRect().top ?? 0) }, natural, box))}
        // Touch double taps are read on release; the engine's double click would toggle back.
        onDoubleClick={() => lastKind.current !== "touch" && view && setView(toggleFitActual(view, natural, box))}
        style={{ position: "relative", flex: 1, minHeight: 0, overflow: "hidden", touchAction: "none", cursor: dragging ? "grabbing" : "grab" }}
      >
        {load.kind === "ready" ? (
          <img
            src={load.url}
            alt={image?.name ?? ""}
            draggable={false}
            onLoad={onImageLoad}
            style={{ position: "absolute", left: 0, top: 0, transformOrigin: "0 0", transform: view ? `translate(${view.x}px, ${view.y}px) scale(${view.scale})` : "none", visibility: view ? "visible" : "hidden", userSelect: "none", maxWidth: "none" }}
          />
        ) : (
          <div role={load.kind === "failed" ? "alert" : undefined} style={{ position: "absolute", inset: 0, display: "flex", alignItems: "center", justifyContent: "center", fontSize: 14, color: "#9CA3AF" }}>
            {load.kind === "failed" ? load.text : ""}
          </div>
        )}
        {toast ? (
          <div role="status" data-testid="image-viewer-toast" style={{ position: "absolute", left: "50%", bottom: 24, transform: "translateX(-50%)", background: "rgba(17,24,39,0.92)", border: "1px solid rgba(255,255,255,0.14)", borderRadius: 10, padding: "8px 14px", fontSize: 13 }}>
            {toast}
          </div>
        ) : null}
      </div>
    </div>
  );
}
