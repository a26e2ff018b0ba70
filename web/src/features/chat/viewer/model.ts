// The viewer window's view: fit, zoom around a point, pan within bounds, and
// its keys. Pure functions of sizes; the page feeds them pointer and wheel.
export const WINDOW_MAX_SCALE = 8;
export const WHEEL_LINE_PX = 33;

export interface Size {
  width: number;
  height: number;
}
export interface View {
  scale: number;
  x: number;
  y: number;
}

export const fitScale = (image: Size, box: Size): number =>
  image.width > 0 && image.height > 0 ? Math.min(1, box.width / image.width, box.height / image.height) : 1;

export const minScale = (image: Size, box: Size) => Math.min(fitScale(image, box), 1) / 4;

// The offset keeps the image centred when it is smaller than the box, and
// its edges inside the box when it is larger.
function bound(offset: number, shown: number, box: number): number {
  if (shown <= box) return (box - shown) / 2;
  return Math.min(0, Math.max(box - shown, offset));
}

export function clampView(view: View, image: Size, box: Size): View {
  const scale = Math.min(WINDOW_MAX_SCALE, Math.max(minScale(image, box), view.scale));
  return { scale, x: bound(view.x, image.width * scale, box.width), y: bound(view.y, image.height * scale, box.height) };
}

export function fitView(image: Size, box: Size): View {
  return clampView({ scale: fitScale(image, box), x: 0, y: 0 }, image, box);
}

export function actualView(image: Size, box: Size): View {
  return clampView({ scale: 1, x: (box.width - image.width) / 2, y: (box.height - image.height) / 2 }, image, box);
}

// Zoom to `scale` keeping the image point under (px, py) where it is.
export function zoomAt(view: View, scale: number, px: number, py: number, image: Size, box: Size): View {
  const next = Math.min(WINDOW_MAX_SCALE, Math.max(minScale(image, box), scale));
  const ix = (px - view.x) / view.scale;
  const iy = (py - view.y) / view.scale;
  return clampView({ scale: next, x: px - ix * next, y: py - iy * next }, image, box);
}

export function wheelZoom(view: View, e: { deltaY: number; deltaMode: number; x: number; y: number }, image: Size, box: Size): View {
  const delta = e.deltaMode === 1 ? e.deltaY * WHEEL_LINE_PX : e.deltaY;
  return zoomAt(view, view.scale * Math.exp(-0.0015 * delta), e.x, e.y, image, box);
}

export const panView = (view: View, dx: number, dy: number, image: Size, box: Size): View => clampView({ ...view, x: view.x + dx, y: view.y + dy }, image, box);

export function toggleFitActual(view: View, image: Size, box: Size): View {
  const fit = fitView(image, box);
  return Math.abs(view.scale - fit.scale) < 1e-6 ? actualView(image, box) : fit;
}

export const zoomPercent = (view: View) => `${Math.round(view.scale * 100)}%`;

export type WindowKey = "close" | "prev" | "next" | "fit" | "actual" | "zoomIn" | "zoomOut" | "copy" | null;

export function windowKeyAction(e: { key: string; ctrlKey: boolean; metaKey: boolean }): WindowKey {
  if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === "c") return "copy";
  if (e.ctrlKey || e.metaKey) return null;
  switch (e.key) {
    case "Escape":
      return "close";
    case "ArrowLeft":
    case "ArrowUp":
      return "prev";
    case "ArrowRight":
    case "ArrowDown":
      return "next";
    case "0":
      return "fit";
    case "1":
      return "actual";
    case "+":
    case "=":
      return "zoomIn";
    case "-":
    case "_":
      return "zoomOut";
    default:
      return null;
  }
}

export const imageWindowTitle = (name: string, title: string) => `${name} · ${title} · 图片预览`;

// Only this account's Hub files: server + "/api/files/…", no "..".
export function acceptsViewerAddress(uri: string, serverUrl: string): boolean {
  const server = serverUrl.replace(/\/+$/, "");
  if (!uri.startsWith(server + "/api/files/")) return false;
  return !uri.split(/[?#]/)[0].split("/").includes("..");
}
