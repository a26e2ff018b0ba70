// Shrinks an image before its upload as planCompression decides. One
// decoded <img> gives both the size and the pixels, so both follow the
// photo's EXIF orientation (a bitmap for the size and an <img> for drawing
// could swap the sides of a rotated camera photo).
import { COMPRESS_QUALITY, planCompression } from "./compression";

export interface PreparedFile {
  bytes: Uint8Array;
  name: string;
  mime: string;
  width?: number;
  height?: number;
}

async function decode(blob: Blob): Promise<HTMLImageElement | null> {
  const url = URL.createObjectURL(blob);
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    return img;
  } catch {
    // HEIC without a decoder and the like: the size cannot be read.
    return null;
  } finally {
    URL.revokeObjectURL(url);
  }
}

function encode(img: HTMLImageElement, width: number, height: number): Promise<Blob | null> {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  if (!ctx) return Promise.resolve(null);
  // JPEG has no alpha: transparent pixels would turn black.
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, width, height);
  ctx.drawImage(img, 0, 0, width, height);
  return new Promise((resolve) => canvas.toBlob(resolve, "image/jpeg", COMPRESS_QUALITY));
}

export async function prepareForUpload(file: Blob & { name?: string }, original: boolean): Promise<PreparedFile> {
  const name = file.name || "file";
  const mime = file.type || "application/octet-stream";
  const bytes = new Uint8Array(await file.arrayBuffer());
  const kept: PreparedFile = { bytes, name, mime };
  if (original || !(mime.startsWith("image/") || /\.(png|jpe?g|webp|bmp|heic|heif)$/i.test(name))) return kept;
  if (/^image\/(gif|svg\+xml)$/i.test(mime)) return kept;
  try {
    const img = await decode(file);
    if (!img) return kept;
    const plan = planCompression({ type: mime, name, width: img.naturalWidth, height: img.naturalHeight, bytes: bytes.byteLength, uncompressed: false });
    if (plan.kind !== "compress") return { ...kept, width: img.naturalWidth, height: img.naturalHeight };
    const blob = await encode(img, plan.width, plan.height);
    if (!blob || blob.size >= bytes.byteLength) return kept;
    return { bytes: new Uint8Array(await blob.arrayBuffer()), name: plan.name, mime: "image/jpeg", width: plan.width, height: plan.height };
  } catch {
    return kept;
  }
}
