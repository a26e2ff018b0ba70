export const UPLOAD_BASE_DEADLINE_MS = 120000;
export const UPLOAD_MAX_DEADLINE_MS = 900000;
// Bytes per second assumed for a slow uplink, so a big file is not cut off.
export const UPLOAD_CONSERVATIVE_BPS = 262144;

// Passed to native as the request's time-out: without it native stops at its
// own 300 s, which a file above about 70 MB needs more than.
export function computeUploadDeadlineMs(size: number, base: number = UPLOAD_BASE_DEADLINE_MS): number {
  const b = Number.isFinite(base) && base > 0 ? Math.round(base) : UPLOAD_BASE_DEADLINE_MS;
  if (!Number.isFinite(size) || size <= 0) return Math.min(b, UPLOAD_MAX_DEADLINE_MS);
  if (b < UPLOAD_BASE_DEADLINE_MS) return b;
  return Math.min(UPLOAD_MAX_DEADLINE_MS, Math.max(b, Math.ceil((size / UPLOAD_CONSERVATIVE_BPS) * 1000) + 30000));
}
