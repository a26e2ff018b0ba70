// Checks and choices of the model editor: a typed model id, the Codex
// models a node reported, the variant kept across a model change, and the
// line that describes a failed change for whoever runs the node.
import { t } from "#/i18n/translate";
import "./texts";

export type ModelIdCheck = { ok: true; id: string } | { ok: false; error: string };

export function validateModelId(input: string, current?: string): ModelIdCheck {
  const id = input.trim().replace(/\s*\/\s*/g, "/");
  if (!id) return { ok: false, error: t("nodeModel.id.empty") };
  if (/\s/u.test(id)) return { ok: false, error: t("nodeModel.id.blank") };
  if (id.length > 200) return { ok: false, error: t("nodeModel.id.long") };
  if (current !== undefined && id === current.trim()) return { ok: false, error: t("nodeModel.id.same") };
  return { ok: true, id };
}

export function codexModelChoices(reported: unknown, current?: string): string[] {
  const list = Array.isArray(reported) ? reported : typeof reported === "string" ? reported.split(",") : [];
  const seen = new Set<string>();
  for (const item of list) {
    if (typeof item !== "string") continue;
    const id = item.trim();
    if (!id || id.length > 200 || /[\s\p{Cc}]/u.test(id)) continue;
    seen.add(id);
  }
  const out = [...seen];
  const now = current?.trim();
  if (now && !seen.has(now)) out.unshift(now);
  return out;
}

// A set variant survives a model change when the new model offers it.
export function variantAfterModelSwitch(variant: string | null, fromModel: string, toModel: string, variantsOf: (model: string) => string[] | null): { variant: string | null; hint?: string } {
  if (!variant) return { variant: null };
  if (fromModel === toModel || (variantsOf(toModel) ?? []).includes(variant)) return { variant };
  return { variant, hint: t("nodeModel.variant.mayNotApply", { model: toModel }) };
}

export interface ModelChangeDiag {
  kind: "timeout" | "error" | "conflict";
  nodeId: string;
  runtime: string;
  from: string;
  target: string;
  hot?: boolean;
  message?: string;
}

export function modelChangeDiag(d: ModelChangeDiag): string {
  const q = (v: string) => v.trim() || "?";
  const parts = ["model-change", d.kind, `node_id=${q(d.nodeId)}`, `runtime=${q(d.runtime)}`, `from=${q(d.from)}`, `target=${q(d.target)}`];
  if (d.kind === "timeout") {
    parts.push("waited=90s");
    if (d.hot) parts.push("mode=hot");
  }
  if (d.kind === "error") parts.push(`error=${Array.from(d.message ?? "").slice(0, 120).join("")}`);
  return parts.join(" ");
}
