// 32-bit FNV-1a over UTF-16 code units, hexadecimal without leading zeros.
export function fnv1a(text: string): string {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 16777619) >>> 0;
  return h.toString(16);
}

export const fingerprint = (json: string): string => `${json.length}:${fnv1a(json)}`;
