// How a node takes a model change: at once ("hot": Codex with the hot
// config capability, Grok, OpenCode V2) or by restarting; which models it
// reported; and which channel its reasoning effort is changed through.
import { parseGrokModelEfforts, parseGrokModels } from "#/hub/nodes/grok";
import { isGrokRuntime } from "#/features/runtimeLogin/deviceLogin";
import { isOpenCodeV2Node } from "#/hub/opencodeV2Provider";
import { t } from "#/i18n/translate";
import { CODEX_PALETTE_RUNTIMES, codexEffortsForModel, normalizeCodexEffort, parseCodexModelEfforts } from "./codexEfforts";
import { codexModelChoices } from "./modelChoices";
import "./texts";

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export type HotApplyKind = "codex" | "grok" | "opencode-v2" | "restart";
export type EffortChannel = "codex" | "grok" | "opencode" | "unsupported";

export interface NodeHotConfig {
  runtime: string;
  codexHot: boolean;
  grokHot: boolean;
  openCodeV2: boolean;
  hotModel: boolean;
  hotApplyKind: HotApplyKind;
  reportedModels: string[];
  effortChannel: EffortChannel;
  effortOptions: string[];
  currentEffort: string;
  hint: string;
  catalogueNote: string | null;
  sectionHint: string;
}

// The document itself, then its config snapshot.
const layers = (docs: ReadonlyArray<Doc | null | undefined>): Doc[] => {
  const out: Doc[] = [];
  for (const d of docs) {
    if (!d) continue;
    out.push(d);
    if (isObject(d.config_snapshot)) out.push(d.config_snapshot);
  }
  return out;
};

export function resolveNodeHotConfig(node: Doc | null, readback: Doc | null, session: Doc | null, readOnly = false): NodeHotConfig {
  const all = layers([readback, node, session]);
  const first = (name: string) => all.map((d) => d[name]).find((v) => v !== undefined && v !== null);
  const runtime = str(first("runtime")).toLowerCase();
  const isCodex = CODEX_PALETTE_RUNTIMES.includes(runtime);
  const codexHot = isCodex && all.some((d) => d.codex_hot_config_capable === true);
  const grokModels = isGrokRuntime(runtime) ? parseGrokModels(first("grok_models")) : [];
  const grokHot = isGrokRuntime(runtime) && all.some((d) => d.grok_hot_config_capable === true);
  const openCodeV2 = all.some((d) => isOpenCodeV2Node(d));
  const hotApplyKind: HotApplyKind = codexHot ? "codex" : grokHot ? "grok" : openCodeV2 ? "opencode-v2" : "restart";
  const model = str(readback?.model_effective) || str(readback?.model) || str(node?.model);
  const reportedModels = isCodex
    ? codexModelChoices(all.map((d) => d.codex_models).find((v) => Array.isArray(v) && v.length > 0) ?? [], undefined)
    : grokModels;
  const configUpdate = all.some((d) => d.config_update_capable === true);
  const flags = isObject(readback?.flags) ? (readback.flags as Doc) : {};
  let effortChannel: EffortChannel = "unsupported";
  let effortOptions: string[] = [];
  let currentEffort = "";
  if (isCodex && (codexHot || configUpdate)) {
    effortChannel = "codex";
    currentEffort = normalizeCodexEffort(flags.modelReasoningEffort ?? first("model_reasoning_effort"));
    effortOptions = codexEffortsForModel(parseCodexModelEfforts(first("codex_model_efforts")), model, currentEffort);
  } else if (grokHot) {
    effortChannel = "grok";
    effortOptions = parseGrokModelEfforts(first("grok_model_efforts"));
    currentEffort = str(flags.modelReasoningEffort).toLowerCase();
  } else if (runtime.includes("opencode") || openCodeV2) {
    effortChannel = "opencode";
  }
  const hint =
    codexHot || grokHot ? t("nodeModel.hot.codex") : openCodeV2 ? t("nodeModel.hot.v2") : t("nodeModel.hot.restart");
  const catalogueNote = codexHot && reportedModels.length ? t("nodeModel.hot.codexCatalogue", { n: reportedModels.length }) : grokHot && reportedModels.length ? t("nodeModel.hot.grokCatalogue", { n: reportedModels.length }) : null;
  const sectionHint = readOnly ? t("nodeModel.section.readOnly") : codexHot || grokHot ? t("nodeModel.section.hot") : t("nodeModel.section.restart");
  return {
    runtime,
    codexHot,
    grokHot,
    openCodeV2,
    hotModel: codexHot || grokHot || openCodeV2,
    hotApplyKind,
    reportedModels,
    effortChannel,
    effortOptions,
    currentEffort,
    hint,
    catalogueNote,
    sectionHint,
  };
}
