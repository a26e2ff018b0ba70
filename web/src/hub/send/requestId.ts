// Every send carries one of these as its idempotency key: the Hub drops a
// second task with the same key, so a retry after an unclear failure is safe.
const DREQ = /^dreq_[0-9a-f]{32}$/;

const hexTail = (value: number, digits: number) => value.toString(16).padStart(digits, "0").slice(-digits);

export function createRequestIdSource(
  now: () => number = () => Date.now(),
  random: () => number = Math.random,
  start = 0,
): () => string {
  let counter = start >>> 0;
  return () => {
    counter = (counter + 1) >>> 0;
    return "dreq_" + hexTail(now(), 12) + hexTail(Math.floor(random() * (2 ** 53 - 1)), 13) + hexTail(counter, 7);
  };
}

export const createDashboardRequestId = createRequestIdSource();

export function dreqCreatedAt(id: string): number | null {
  return DREQ.test(id) ? parseInt(id.slice(5, 17), 16) : null;
}

// Seeded and zero-padded, unlike the cache fingerprint hash: four seeds give
// the 32 digits of a request id.
function fnv1aSeeded(text: string, seed: number): string {
  let h = (2166136261 ^ seed) >>> 0;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  return h.toString(16).padStart(8, "0");
}

// A message kept locally before it had a request id gets the same id on
// every retry, so the Hub can still recognise a repeat.
export function dashboardRequestIdForLocalId(localId: string): string {
  if (DREQ.test(localId)) return localId;
  return "dreq_" + [0, 1, 2, 3].map((r) => fnv1aSeeded(localId, r)).join("");
}
