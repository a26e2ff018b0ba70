// What the preview of a stored avatar loads, and from where.
import { validateCustomAvatarUrl } from "./customUrl";
import { poolFileNameForAlias, poolFileOf, poolPath } from "./pool";
import { uploadedAvatarOwner } from "./uploadedPath";

export type AvatarSource =
  // An interface asset, loaded from the page's own origin.
  | { kind: "pool"; src: string }
  // A Hub path, fetched with the account's token from the account's Hub.
  | { kind: "uploaded"; path: string }
  // An outside address, loaded without token or referrer.
  | { kind: "custom"; src: string };

export function avatarSource(stored: string | null | undefined, userId: string): AvatarSource {
  const value = typeof stored === "string" ? stored.trim() : "";
  const fallback: AvatarSource = { kind: "pool", src: poolPath(poolFileNameForAlias(userId)) };
  if (value === "") return fallback;
  const file = poolFileOf(value);
  if (file) return { kind: "pool", src: poolPath(file) };
  if (uploadedAvatarOwner(value) !== null) return { kind: "uploaded", path: value };
  const custom = validateCustomAvatarUrl(value);
  return custom.ok ? { kind: "custom", src: custom.url } : fallback;
}

// The uploaded path as an address on the account's own Hub; null when the
// path would leave it (the token must go nowhere else).
export function uploadedAvatarUrl(serverUrl: string, path: string): string | null {
  if (uploadedAvatarOwner(path) === null) return null;
  try {
    const base = new URL(serverUrl);
    const resolved = new URL(serverUrl.replace(/\/+$/, "") + path);
    return resolved.origin === base.origin ? resolved.href : null;
  } catch {
    return null;
  }
}
