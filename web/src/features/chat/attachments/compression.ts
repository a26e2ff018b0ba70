// Whether and how an image is shrunk before its upload. The decision is
// pure; the drawing is in compressImage.ts.
import { isDraftImage } from "./kinds";

export const COMPRESS_MAX_EDGE = 2048;
export const COMPRESS_QUALITY = 0.8;
export const COMPRESS_SKIP_BYTES = 1572864;

export interface CompressionInput {
  type: string;
  name: string;
  width?: number;
  height?: number;
  bytes: number;
  uncompressed: boolean;
}

export type CompressionPlan =
  | { kind: "keep"; reason: "uncompressed" | "notImage" | "animatedOrVector" | "unknownSize" | "small" }
  | { kind: "compress"; width: number; height: number; name: string };

const NEVER = /^image\/(gif|svg\+xml)$/i;
const NEVER_EXT = /\.(gif|svg)$/i;

export function compressedFileName(name: string): string {
  const base = name.replace(/^.*[/\\]/, "").replace(/\.[^.]*$/, "");
  return (base || "image") + ".jpg";
}

const validSide = (n: number | undefined): n is number => typeof n === "number" && Number.isFinite(n) && n > 0;

export function planCompression(input: CompressionInput): CompressionPlan {
  if (input.uncompressed) return { kind: "keep", reason: "uncompressed" };
  if (!isDraftImage(input.name, input.type)) return { kind: "keep", reason: "notImage" };
  if (NEVER.test(input.type.trim()) || NEVER_EXT.test(input.name)) return { kind: "keep", reason: "animatedOrVector" };
  if (!validSide(input.width) || !validSide(input.height)) return { kind: "keep", reason: "unknownSize" };
  const longEdge = Math.max(input.width, input.height);
  if (longEdge <= COMPRESS_MAX_EDGE && input.bytes <= COMPRESS_SKIP_BYTES) return { kind: "keep", reason: "small" };
  // Never enlarged: a big file of small sides is only re-encoded.
  const scale = Math.min(1, COMPRESS_MAX_EDGE / longEdge);
  return {
    kind: "compress",
    width: Math.max(1, Math.round(input.width * scale)),
    height: Math.max(1, Math.round(input.height * scale)),
    name: compressedFileName(input.name),
  };
}

// Sizes the draft does not know yet are read at upload time; an image that
// may shrink is not held to the size limit before then.
export function willCompressBeforeUpload(input: Omit<CompressionInput, "width" | "height"> & { width?: number; height?: number }): boolean {
  if (input.uncompressed || !isDraftImage(input.name, input.type)) return false;
  if (NEVER.test(input.type.trim()) || NEVER_EXT.test(input.name)) return false;
  if (!validSide(input.width) || !validSide(input.height)) return true;
  return planCompression(input).kind === "compress";
}
