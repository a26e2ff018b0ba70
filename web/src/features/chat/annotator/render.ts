// The annotated image at its natural size: the picture, the marks (image
// fractions times the size), mosaic blocks averaged from the picture's own
// pixels, then the crop, as PNG. Never a capture of the on-screen stage,
// whose size and scaling differ from the file's.
import { strokePixels, type AnnotatorState, type Point, type Stroke } from "./model";

const CHECKER = ["#1F2937", "#374151"];

function arrowHead(ctx: CanvasRenderingContext2D, a: Point, b: Point, width: number) {
  const angle = Math.atan2(b.y - a.y, b.x - a.x);
  const len = Math.max(10, width * 4.5);
  ctx.beginPath();
  ctx.moveTo(b.x, b.y);
  ctx.lineTo(b.x - len * Math.cos(angle - Math.PI / 7), b.y - len * Math.sin(angle - Math.PI / 7));
  ctx.lineTo(b.x - len * Math.cos(angle + Math.PI / 7), b.y - len * Math.sin(angle + Math.PI / 7));
  ctx.closePath();
  ctx.fill();
}

function mosaic(ctx: CanvasRenderingContext2D, source: ImageData | null, stroke: Stroke, w: number, h: number) {
  const { brush, block } = strokePixels(stroke.size, w, h);
  const done = new Set<number>();
  const cols = Math.ceil(w / block);
  const pts = stroke.points.map((p) => ({ x: p.x * w, y: p.y * h }));
  // Blocks along the path, densely enough that a fast stroke leaves no gaps.
  const along: Point[] = [];
  for (let i = 0; i < pts.length; i++) {
    const a = pts[i];
    const b = pts[i + 1] ?? a;
    const steps = Math.max(1, Math.ceil(Math.hypot(b.x - a.x, b.y - a.y) / (block / 2)));
    for (let s = 0; s < steps; s++) along.push({ x: a.x + ((b.x - a.x) * s) / steps, y: a.y + ((b.y - a.y) * s) / steps });
  }
  const r = brush / 2;
  for (const p of along) {
    for (let by = Math.floor((p.y - r) / block); by <= Math.floor((p.y + r) / block); by++) {
      for (let bx = Math.floor((p.x - r) / block); bx <= Math.floor((p.x + r) / block); bx++) {
        if (bx < 0 || by < 0 || bx * block >= w || by * block >= h) continue;
        const cx = bx * block + block / 2;
        const cy = by * block + block / 2;
        if (Math.hypot(cx - p.x, cy - p.y) > r + block / 2) continue;
        const id = by * cols + bx;
        if (done.has(id)) continue;
        done.add(id);
        ctx.fillStyle = source ? average(source, bx * block, by * block, block) : CHECKER[(bx + by) % 2];
        ctx.fillRect(bx * block, by * block, block, block);
      }
    }
  }
}

function average(img: ImageData, x0: number, y0: number, size: number): string {
  let r = 0;
  let g = 0;
  let b = 0;
  let n = 0;
  for (let y = y0; y < Math.min(img.height, y0 + size); y++) {
    for (let x = x0; x < Math.min(img.width, x0 + size); x++) {
      const i = (y * img.width + x) * 4;
      r += img.data[i];
      g += img.data[i + 1];
      b += img.data[i + 2];
      n++;
    }
  }
  return n ? `rgb(${Math.round(r / n)},${Math.round(g / n)},${Math.round(b / n)})` : CHECKER[0];
}

export function drawStrokes(ctx: CanvasRenderingContext2D, strokes: readonly Stroke[], w: number, h: number, source: ImageData | null) {
  for (const s of strokes) {
    if (s.tool === "mosaic") {
      mosaic(ctx, source, s, w, h);
      continue;
    }
    const width = strokePixels(s.size, w, h).line;
    const pts = s.points.map((p) => ({ x: p.x * w, y: p.y * h }));
    ctx.strokeStyle = s.color;
    ctx.fillStyle = s.color;
    ctx.lineWidth = width;
    ctx.lineCap = "round";
    ctx.lineJoin = "round";
    ctx.beginPath();
    if (s.tool === "pen") {
      pts.forEach((p, i) => (i ? ctx.lineTo(p.x, p.y) : ctx.moveTo(p.x, p.y)));
      if (pts.length === 1) ctx.lineTo(pts[0].x + 0.01, pts[0].y);
      ctx.stroke();
    } else if (pts.length >= 2) {
      const [a, b] = pts;
      if (s.tool === "arrow") {
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(b.x, b.y);
        ctx.stroke();
        arrowHead(ctx, a, b, width);
      } else if (s.tool === "rect") {
        ctx.strokeRect(Math.min(a.x, b.x), Math.min(a.y, b.y), Math.abs(b.x - a.x), Math.abs(b.y - a.y));
      } else {
        ctx.ellipse((a.x + b.x) / 2, (a.y + b.y) / 2, Math.abs(b.x - a.x) / 2, Math.abs(b.y - a.y) / 2, 0, 0, Math.PI * 2);
        ctx.stroke();
      }
    }
  }
}

export async function renderAnnotated(img: HTMLImageElement, state: Pick<AnnotatorState, "strokes" | "crop">): Promise<Blob | null> {
  const w = img.naturalWidth;
  const h = img.naturalHeight;
  const canvas = document.createElement("canvas");
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  ctx.drawImage(img, 0, 0, w, h);
  let source: ImageData | null = null;
  if (state.strokes.some((s) => s.tool === "mosaic")) {
    try {
      source = ctx.getImageData(0, 0, w, h);
    } catch {
      source = null;
    }
  }
  drawStrokes(ctx, state.strokes, w, h, source);
  const c = state.crop;
  const out = document.createElement("canvas");
  out.width = Math.max(1, Math.round(c.w * w));
  out.height = Math.max(1, Math.round(c.h * h));
  const octx = out.getContext("2d");
  if (!octx) return null;
  octx.drawImage(canvas, Math.round(c.x * w), Math.round(c.y * h), out.width, out.height, 0, 0, out.width, out.height);
  return new Promise((resolve) => out.toBlob(resolve, "image/png"));
}
