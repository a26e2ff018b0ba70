// What a running turn of an agent allows from the Hub side: interrupting it
// and steering it. Explicit flags of the session win; without them only an
// OpenCode v2 session in co-presence mode on a new enough node qualifies.

export interface TurnCapabilities {
  interrupt: boolean;
  steer: boolean;
}

const VERSION = /^v?(\d+)\.(\d+)\.(\d+)(?:-preview\.(\d+))?(?:[+.-].*)?$/;
const STEER_COMMIT = "4e2f1a78";
const OPENCODE = new Set(["opencode-cli", "opencode"]);

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// Whether the version is above 2.5.0, or 2.5.0 itself (plain, or a preview
// of at least `minPreview`).
export function versionQualifies(version: string, minPreview: number): boolean {
  const m = VERSION.exec(version.trim());
  if (!m) return false;
  const [major, minor, patch] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const above = major !== 2 ? major > 2 : minor !== 5 ? minor > 5 : patch > 0;
  if (above) return true;
  if (major !== 2 || minor !== 5 || patch !== 0) return false;
  return m[4] === undefined || Number(m[4]) >= minPreview;
}

function field(session: Record<string, unknown>, snapshot: Record<string, unknown>, ...names: string[]): unknown {
  for (const n of names) if (session[n] !== undefined && session[n] !== null) return session[n];
  for (const n of names) if (snapshot[n] !== undefined && snapshot[n] !== null) return snapshot[n];
  return undefined;
}

export function turnCapabilities(session: unknown): TurnCapabilities {
  if (!isRecord(session)) return { interrupt: false, steer: false };
  const snapshot = isRecord(session.config_snapshot) ? session.config_snapshot : {};
  const interruptFlag = field(session, snapshot, "turn_interrupt_capable");
  const steerFlag = field(session, snapshot, "turn_steer_capable");
  const runtime = text(field(session, snapshot, "runtime", "agent")).toLowerCase();
  const generation = text(field(session, snapshot, "generation", "opencode_generation")).toLowerCase();
  const mode = text(field(session, snapshot, "mode", "opencode_mode")).toLowerCase();
  const version = text(field(session, snapshot, "node_version", "version"));
  const commit = text(field(session, snapshot, "build_commit", "commit"));
  const eligible = OPENCODE.has(runtime) && generation === "v2" && mode === "copresence";
  const steerCommit = commit.startsWith(STEER_COMMIT) || version.includes(STEER_COMMIT);
  return {
    interrupt: typeof interruptFlag === "boolean" ? interruptFlag : eligible && versionQualifies(version, 207),
    steer: typeof steerFlag === "boolean" ? steerFlag : eligible && (versionQualifies(version, 210) || steerCommit),
  };
}
