// The preset pictures that ship with the interface, and which of them stands
// for a name that has no picture of its own.
export const POOL_SIZE = 20;
export const POOL_PREFIX = "/avatars/";
// The one named picture outside the numbered pool.
export const INTERN_AVATAR_FILE = "intern_avatar.png";

export const poolFileName = (n: number): string => `avatar-${String(n).padStart(2, "0")}.webp`;

export const POOL_FILES: readonly string[] = Array.from({ length: POOL_SIZE }, (_, i) => poolFileName(i + 1));

// Over UTF-16 code units, as every other client of the Hub computes it: a
// code-point loop would give another picture for text outside the basic
// plane, and the same user would look different on another device.
export function poolFileNameForAlias(alias: string): string {
  let h = 5381;
  for (let i = 0; i < alias.length; i += 1) h = (Math.imul(h, 33) + alias.charCodeAt(i)) >>> 0;
  return poolFileName((h % POOL_SIZE) + 1);
}

export const poolPath = (file: string): string => `${POOL_PREFIX}${file}`;

// The pool file a stored "/avatars/…" value names, or null.
export function poolFileOf(stored: string): string | null {
  if (!stored.startsWith(POOL_PREFIX)) return null;
  const file = stored.slice(POOL_PREFIX.length);
  return POOL_FILES.includes(file) || file === INTERN_AVATAR_FILE ? file : null;
}
