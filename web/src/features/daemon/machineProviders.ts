// "这台机器上的 Provider 与模型": what the daemon reported in its runtime
// readiness and what the Hub's list_providers gives, shown per runtime by
// the runtime's own rule. Both come from other machines, so both pass the
// same sanitiser (ids of their shape, nothing key-looking, bounded lists).
import { isObject } from "#/hub/doc";
import { cleanModel, codexModelsOf, MAX_MODELS, openCodeV2PairsOf, sanitizeListProviders, type ListedProvider, type ListProvidersResult, type RuntimeProviders } from "#/hub/listProviders";


const RUNTIME_ID = /^[A-Za-z0-9_.:-]{1,64}$/;
const CODEX_IDS = new Set(["codex-app-server", "codex-sdk"]);
const isCodex = (runtime: string) => CODEX_IDS.has(runtime);
const isOpenCode = (runtime: string) => runtime.includes("opencode");

export type MachineProvidersState = "pending" | "error" | "upgrade" | "unlisted" | "empty" | "ok";

export interface MachineProviderRow {
  runtime: string;
  source: "daemon" | "hub";
  items: string[];
}

// The readiness map per runtime: a list of providers with their models, or a
// bare model list.
function readinessRuntimes(readiness: unknown): Array<{ runtime: RuntimeProviders; bare: string[] }> {
  if (!isObject(readiness)) return [];
  const out: Array<{ runtime: RuntimeProviders; bare: string[] }> = [];
  for (const [runtime, entry] of Object.entries(readiness)) {
    if (!isObject(entry)) continue;
    const providers = Array.isArray(entry.providers) ? entry.providers.filter(isObject).map((p) => ({ ...p, runtime })) : [];
    if (!RUNTIME_ID.test(runtime)) continue;
    const clean = (sanitizeListProviders(providers) ?? []).find((r) => r.runtime === runtime);
    const bare = (Array.isArray(entry.models) ? entry.models : []).map(cleanModel).filter((m): m is string => m !== null);
    out.push({ runtime: { runtime, providers: clean?.providers ?? [] }, bare });
  }
  return out;
}

// Codex: providers with their plain model ids; OpenCode: provider/model
// pairs; any other runtime: its providers.
function itemsOf(runtime: string, providers: readonly ListedProvider[], bare: readonly string[] = []): string[] {
  const items = providers.flatMap((p) => (isCodex(runtime) ? codexModelsOf(p).map((m) => `${p.id} · ${m}`) : isOpenCode(runtime) ? openCodeV2PairsOf(p) : [p.id]));
  const models = isCodex(runtime) ? bare.filter((m) => !m.includes("/") && m.length <= 100) : isOpenCode(runtime) ? bare.filter((m) => m.includes("/")) : bare;
  return [...new Set([...items, ...models])].slice(0, MAX_MODELS);
}

export function machineProvidersView(input: { daemonListed: boolean; readiness: unknown; listed: ListProvidersResult | null }): { state: MachineProvidersState; rows: MachineProviderRow[]; unlisted: boolean } {
  const rows: MachineProviderRow[] = [];
  for (const { runtime, bare } of readinessRuntimes(input.readiness)) {
    const items = itemsOf(runtime.runtime, runtime.providers, bare);
    if (items.length) rows.push({ runtime: runtime.runtime, source: "daemon", items });
  }
  const listed = input.listed;
  if (listed?.kind === "ok") {
    for (const r of listed.runtimes) {
      const items = itemsOf(r.runtime, r.providers);
      if (items.length) rows.push({ runtime: r.runtime, source: "hub", items });
    }
  }
  const unlisted = !input.daemonListed;
  const state: MachineProvidersState = listed === null ? "pending" : listed.kind === "unsupported" ? "upgrade" : listed.kind === "error" ? "error" : rows.length > 0 ? "ok" : unlisted ? "unlisted" : "empty";
  return { state, rows, unlisted };
}
