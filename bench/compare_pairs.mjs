// Reads one Google Benchmark JSON report and prints a line per comparison
// listed for its program in bench/pairs.txt:
//   bench <name>: ratio <ours/peer> (<ours time> vs <peer time>)
// A ratio below 1 means ours took less time than the peer.
// Usage: node compare_pairs.mjs <pairs.txt> <program> <report.json>
// Exits 1 when a listed benchmark is missing from the report.
import { readFileSync } from "node:fs";

const [pairsPath, program, reportPath] = process.argv.slice(2);
if (!pairsPath || !program || !reportPath) {
  console.error("usage: compare_pairs.mjs <pairs.txt> <program> <report.json>");
  process.exit(2);
}

function readPairs(text, wanted) {
  const pairs = [];
  for (const raw of text.split("\n")) {
    const line = raw.replace(/#.*/, "").trim();
    if (line === "") continue;
    const [name, ours, peer, label, ...rest] = line.split(/\s+/);
    if (!peer || rest.length > 0) throw new Error(`malformed pairs line: ${raw}`);
    if (name === wanted) pairs.push({ ours, peer, label });
  }
  return pairs;
}

// Repetitions produce aggregates; the median stands for the benchmark then
// (one burst of noise moves a mean, not a median), otherwise its single
// iteration run does.
function timesBySuffix(benchmarks, base) {
  const found = new Map();
  for (const b of benchmarks) {
    const runName = b.run_name ?? b.name;
    if (runName !== base && !runName.startsWith(`${base}/`)) continue;
    const suffix = runName.slice(base.length);
    const isMedian = b.run_type === "aggregate" && b.aggregate_name === "median";
    if (b.run_type === "aggregate" && !isMedian) continue;
    if (found.has(suffix) && !isMedian) continue;
    found.set(suffix, { time: b.real_time, unit: b.time_unit ?? "ns" });
  }
  return found;
}

const unitNanos = { ns: 1, us: 1e3, ms: 1e6, s: 1e9 };

// In the largest unit that keeps the figure at 1 or more: "1.393 ms".
function formatNanos(nanos) {
  const [unit, size] = Object.entries(unitNanos)
    .reverse()
    .find(([, size]) => nanos >= size) ?? ["ns", 1];
  return `${Number((nanos / size).toPrecision(4))} ${unit}`;
}

const pairs = readPairs(readFileSync(pairsPath, "utf8"), program);
const report = JSON.parse(readFileSync(reportPath, "utf8"));
const benchmarks = report.benchmarks ?? [];
let missing = false;
if (pairs.length === 0) {
  console.log(`bench ${program}: no comparison listed in pairs.txt`);
}
for (const { ours, peer, label: named } of pairs) {
  const ourTimes = timesBySuffix(benchmarks, ours);
  const peerTimes = timesBySuffix(benchmarks, peer);
  const label = named ?? (pairs.length > 1 ? `${program}/${ours}/${peer}` : program);
  if (ourTimes.size === 0 || peerTimes.size === 0) {
    const absent = [ourTimes.size === 0 ? ours : null, peerTimes.size === 0 ? peer : null];
    console.log(`bench ${label}: missing ${absent.filter(Boolean).join(" and ")}`);
    missing = true;
    continue;
  }
  for (const [suffix, mine] of ourTimes) {
    const theirs = peerTimes.get(suffix);
    if (!theirs) {
      console.log(`bench ${label}${suffix}: missing ${peer}${suffix}`);
      missing = true;
      continue;
    }
    const ourNanos = mine.time * unitNanos[mine.unit];
    const peerNanos = theirs.time * unitNanos[theirs.unit];
    // Three significant digits, so that 0.0056 (ours 180 times faster) does not print as 0.01.
    const ratio = Number((ourNanos / peerNanos).toPrecision(3));
    // A named comparison of a single run shape prints under its name alone.
    const shown = named && ourTimes.size === 1 ? "" : suffix;
    console.log(
      `bench ${label}${shown}: ratio ${ratio} (${formatNanos(ourNanos)} vs ${formatNanos(peerNanos)})`,
    );
  }
}
process.exit(missing ? 1 : 0);
