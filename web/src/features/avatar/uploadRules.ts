// What an upload may be, and the size it is scaled to.
export const MAX_USER_AVATAR_BYTES = 8388608;
export const USER_AVATAR_EDGE = 512;
export const AVATAR_FILE_NAME = "avatar.png";
export const AVATAR_ACCEPT = "image/jpeg,image/png,image/webp";

export type AvatarImageType = "image/jpeg" | "image/png" | "image/webp";
export type AvatarFileProblem = "type" | "size" | "decode";

const TYPES: readonly AvatarImageType[] = ["image/jpeg", "image/png", "image/webp"];
const BY_EXTENSION: Record<string, AvatarImageType> = { jpg: "image/jpeg", jpeg: "image/jpeg", png: "image/png", webp: "image/webp" };

// From the file's own type, else (a picker that gives none) its extension.
export function avatarImageType(file: { name: string; type: string }): AvatarImageType | null {
  const type = (file.type ?? "").toLowerCase();
  if ((TYPES as readonly string[]).includes(type)) return type as AvatarImageType;
  if (type !== "") return null;
  const dot = file.name.lastIndexOf(".");
  return dot < 0 ? null : (BY_EXTENSION[file.name.slice(dot + 1).toLowerCase()] ?? null);
}

export function avatarFileProblem(file: { name: string; type: string; size: number }): AvatarFileProblem | null {
  if (!avatarImageType(file)) return "type";
  if (!Number.isFinite(file.size) || file.size <= 0 || file.size > MAX_USER_AVATAR_BYTES) return "size";
  return null;
}

export interface Size {
  width: number;
  height: number;
}

// Longer side down to the edge, never up.
export function scaledAvatarSize({ width, height }: Size, edge: number = USER_AVATAR_EDGE): Size {
  const longer = Math.max(width, height);
  if (longer <= edge) return { width, height };
  const side = (n: number) => Math.max(1, Math.round((n * edge) / longer));
  return width >= height ? { width: edge, height: side(height) } : { width: side(width), height: edge };
}

// The sizes the picture is drawn at on its way down: halved while still above
// twice the target (one big step would skip source pixels and alias), then
// the target itself.
export function scalingSteps(from: Size, to: Size): Size[] {
  const steps: Size[] = [];
  let { width, height } = from;
  while (width > to.width * 2 && height > to.height * 2) {
    width = Math.ceil(width / 2);
    height = Math.ceil(height / 2);
    steps.push({ width, height });
  }
  steps.push(to);
  return steps;
}
