// Codex reasoning efforts: the known tiers in their order, and which of them
// a model offers.
export const CODEX_REASONING_EFFORTS = ["none", "minimal", "low", "medium", "high", "xhigh", "max", "ultra", "persistent"] as const;
export type CodexEffort = (typeof CODEX_REASONING_EFFORTS)[number];
export const CODEX_REASONING_EFFORT_LABELS: Record<CodexEffort, string> = {
  none: "关",
  minimal: "极低",
  low: "低",
  medium: "中",
  high: "高",
  xhigh: "极高",
  max: "最大",
  ultra: "极致",
  persistent: "持久",
};
export const DEFAULT_CODEX_REASONING_EFFORT: CodexEffort = "low";
export const DEFAULT_CODEX_REASONING_TIERS: readonly CodexEffort[] = ["none", "minimal", "low", "medium", "high", "xhigh"];
export const CODEX_PALETTE_RUNTIMES = ["codex-app-server", "codex-app-server-sdk", "codex-sdk", "codex-tui", "codex"];

const isEffort = (v: string): v is CodexEffort => (CODEX_REASONING_EFFORTS as readonly string[]).includes(v);

export const codexEffortLabel = (effort: string): string => (isEffort(effort) ? CODEX_REASONING_EFFORT_LABELS[effort] : effort);

// An unknown or missing effort reads as the default.
export const normalizeCodexEffort = (v: unknown): CodexEffort => {
  const s = typeof v === "string" ? v.trim().toLowerCase() : "";
  return isEffort(s) ? s : DEFAULT_CODEX_REASONING_EFFORT;
};

// "model=effort,effort;model2=…" (entries split on ";" or line breaks, or
// given as an object or a list of such texts): known efforts only, once each.
export function parseCodexModelEfforts(raw: unknown): Map<string, CodexEffort[]> {
  const out = new Map<string, CodexEffort[]>();
  const add = (model: string, efforts: unknown) => {
    const name = model.trim();
    if (!name) return;
    const list = (Array.isArray(efforts) ? efforts : String(efforts ?? "").split(","))
      .map((e) => String(e).trim().toLowerCase())
      .filter(isEffort);
    out.set(name, [...new Set(list)]);
  };
  if (typeof raw === "string" || Array.isArray(raw)) {
    const entries = typeof raw === "string" ? raw.split(/[;\r\n]+/) : raw;
    for (const entry of entries) {
      if (typeof entry !== "string") continue;
      const at = entry.indexOf("=");
      if (at > 0) add(entry.slice(0, at), entry.slice(at + 1));
    }
  } else if (raw && typeof raw === "object") {
    for (const [model, efforts] of Object.entries(raw as Record<string, unknown>)) add(model, efforts);
  }
  return out;
}

export function codexEffortsForModel(efforts: Map<string, CodexEffort[]>, model: string, current?: string): CodexEffort[] {
  const listed = efforts.get(model);
  if (listed && listed.length) return listed;
  const tiers = [...DEFAULT_CODEX_REASONING_TIERS];
  const now = current ? current.trim().toLowerCase() : "";
  if (isEffort(now) && !tiers.includes(now)) tiers.push(now);
  return tiers;
}
