// Cuts by code points, so that a surrogate pair is never split.
export const cutCodePoints = (s: string, max: number): string => {
  const points = [...s];
  return points.length > max ? points.slice(0, max).join("") : s;
};
export const codePointLength = (s: string): number => [...s].length;
