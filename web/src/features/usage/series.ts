// The hand-drawn charts of one node's usage: the smooth hourly curve and the
// levels of the 30-day heat map.

export interface Point {
  x: number;
  y: number;
}

// Monotone cubic: the tangent at a point is the mean of the neighbouring
// secants, flat where they disagree in sign or one is flat, and at most three
// times the smaller secant, so the curve never swings past its data.
export function monotoneTangents(points: readonly Point[]): number[] {
  const n = points.length;
  if (n < 2) return n === 1 ? [0] : [];
  const d: number[] = [];
  for (let i = 0; i < n - 1; i += 1) d.push((points[i + 1].y - points[i].y) / (points[i + 1].x - points[i].x || 1));
  const m: number[] = [d[0]];
  for (let i = 1; i < n - 1; i += 1) {
    const a = d[i - 1];
    const b = d[i];
    if (a === 0 || b === 0 || Math.sign(a) !== Math.sign(b)) {
      m.push(0);
      continue;
    }
    const limit = 3 * Math.min(Math.abs(a), Math.abs(b));
    const mean = (a + b) / 2;
    m.push(Math.sign(mean) * Math.min(Math.abs(mean), limit));
  }
  m.push(d[n - 2]);
  return m;
}

const num = (v: number) => String(Math.round(v * 100) / 100);

export function monotonePath(points: readonly Point[]): string {
  if (points.length === 0) return "";
  const m = monotoneTangents(points);
  let path = `M${num(points[0].x)},${num(points[0].y)}`;
  for (let i = 0; i < points.length - 1; i += 1) {
    const p = points[i];
    const q = points[i + 1];
    const h = q.x - p.x;
    path += ` C${num(p.x + h / 3)},${num(p.y + (m[i] * h) / 3)} ${num(q.x - h / 3)},${num(q.y - (m[i + 1] * h) / 3)} ${num(q.x)},${num(q.y)}`;
  }
  return path;
}

// Linear interpolation at p·(n−1) of the sorted values.
function percentile(sorted: readonly number[], p: number): number {
  const at = p * (sorted.length - 1);
  const lo = Math.floor(at);
  const hi = Math.ceil(at);
  return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - lo);
}

// 0 for a day without usage, 1–4 by thresholds: the quartiles of the active
// days once at least four distinct totals exist, else quarters of the
// maximum. The busiest day is always 4.
export function heatLevels(totals: readonly number[]): number[] {
  const active = totals.filter((v) => v > 0).sort((a, b) => a - b);
  if (active.length === 0) return totals.map(() => 0);
  const max = active[active.length - 1];
  const thresholds = new Set(active).size >= 4 ? [0.25, 0.5, 0.75].map((p) => percentile(active, p)) : [0.25, 0.5, 0.75].map((p) => p * max);
  return totals.map((v) => {
    if (!(v > 0)) return 0;
    if (v >= max) return 4;
    if (v <= thresholds[0]) return 1;
    if (v <= thresholds[1]) return 2;
    if (v <= thresholds[2]) return 3;
    return 4;
  });
}
