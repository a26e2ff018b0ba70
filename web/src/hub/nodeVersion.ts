// Versions of the node program: "v" optional, major.minor.patch, and an
// optional "-preview." + number. A release is above every preview of the
// same version.

export interface NodeVersion {
  major: number;
  minor: number;
  patch: number;
  preview: number | null;
}

const FORM = /^v?(\d+)\.(\d+)\.(\d+)(?:-preview\.(\d+))?$/;

export function parseNodeVersion(text: unknown): NodeVersion | null {
  if (typeof text !== "string") return null;
  const m = FORM.exec(text.trim());
  if (!m) return null;
  const parts = [m[1], m[2], m[3]].map(Number);
  if (!parts.every(Number.isSafeInteger)) return null;
  const preview = m[4] === undefined ? null : Number(m[4]);
  if (preview !== null && !Number.isSafeInteger(preview)) return null;
  return { major: parts[0], minor: parts[1], patch: parts[2], preview };
}

// -1, 0 or 1; null when either side does not parse.
export function compareNodeVersion(a: unknown, b: unknown): -1 | 0 | 1 | null {
  const x = parseNodeVersion(a);
  const y = parseNodeVersion(b);
  if (!x || !y) return null;
  const order = [x.major - y.major, x.minor - y.minor, x.patch - y.patch];
  const first = order.find((d) => d !== 0);
  if (first !== undefined) return first < 0 ? -1 : 1;
  if (x.preview === y.preview) return 0;
  if (x.preview === null) return 1;
  if (y.preview === null) return -1;
  return x.preview < y.preview ? -1 : 1;
}
