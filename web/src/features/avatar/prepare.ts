// Scaling a picked picture down to the avatar size and encoding it as PNG in
// the page. The header is checked before anything decodes it.
import { passesDecodeGuard } from "./imageHeader";
import { AvatarFileError } from "./upload";
import { AVATAR_FILE_NAME, scaledAvatarSize, scalingSteps, type Size } from "./uploadRules";

function canvasOf(size: Size): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.width = size.width;
  canvas.height = size.height;
  return canvas;
}

function draw(source: CanvasImageSource, size: Size, final: boolean): HTMLCanvasElement {
  const canvas = canvasOf(size);
  const context = canvas.getContext("2d");
  if (!context) throw new AvatarFileError("decode");
  context.imageSmoothingEnabled = true;
  if (final) context.imageSmoothingQuality = "high";
  context.drawImage(source, 0, 0, size.width, size.height);
  return canvas;
}

const pngBlob = (canvas: HTMLCanvasElement) =>
  new Promise<Blob>((resolve, reject) => canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new AvatarFileError("decode"))), "image/png"));

export async function prepareAvatarFile(file: File): Promise<File> {
  if (!passesDecodeGuard(new Uint8Array(await file.arrayBuffer()))) throw new AvatarFileError("decode");
  let bitmap: ImageBitmap;
  try {
    bitmap = await createImageBitmap(file);
  } catch {
    throw new AvatarFileError("decode");
  }
  try {
    const from = { width: bitmap.width, height: bitmap.height };
    const steps = scalingSteps(from, scaledAvatarSize(from));
    let source: CanvasImageSource = bitmap;
    let canvas: HTMLCanvasElement | null = null;
    steps.forEach((size, i) => {
      canvas = draw(source, size, i === steps.length - 1);
      source = canvas;
    });
    const blob = await pngBlob(canvas as unknown as HTMLCanvasElement);
    return new File([blob], AVATAR_FILE_NAME, { type: "image/png" });
  } finally {
    bitmap.close();
  }
}
