// The model editor of the node page's model section: the current model,
// the chooser, and the reasoning tier or variant, each change confirmed
// only by the node's config read back.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Button, Card, Notice } from "#/features/nodePage/ui";
import type { HubConfig } from "#/hub/config";
import { fetchNodeConfig, type NodeConfig } from "#/hub/nodes/config";
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { codexEffortLabel } from "./codexEfforts";
import { composerModelSwitchUnsupported } from "./composerConfig";
import { resolveNodeHotConfig } from "./hotConfig";
import { modelChangeDiag, variantAfterModelSwitch } from "./modelChoices";
import { cachedV2List, loadV2List, staticModelList, type ModelList } from "./modelList";
import { ModelPalette } from "./ModelPalette";
import { isValidVariant, recheckAfterTimeout, switchDeps, waitForModel, switchEffort, switchModel, switchVariant, type SwitchEnd } from "./modelSwitch";
import { paletteVariantChoices } from "./palette";
import { effectiveModelOf, lastUpdateOf } from "./readback";
import { redactSecrets } from "#/platform/redact";
import "./texts";

const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

type Phase = { tone: "info" | "success" | "warning" | "error"; text: string; diag?: string; recheck?: { model: string; baseRevision: number } } | null;

export interface ModelEditorProps {
  cfg: HubConfig;
  nodeId: string;
  node: HubNode | null;
  session: HubSession | null;
  readOnly: boolean;
}

export function ModelEditor({ cfg, nodeId, node, session, readOnly }: ModelEditorProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [config, setConfig] = useState<NodeConfig | null | undefined>(undefined);
  const [open, setOpen] = useState(false);
  const [phase, setPhase] = useState<Phase>(null);
  const [busy, setBusy] = useState(false);
  const readSeq = useRef(0);
  const abort = useRef<AbortController | null>(null);

  const reload = useCallback(async () => {
    const seq = ++readSeq.current;
    try {
      const read = await fetchNodeConfig(cfg, nodeId);
      // A read for another node, or one overtaken by a newer read, is dropped.
      if (seq !== readSeq.current || (read && read.node_id !== nodeId)) return;
      setConfig(read);
    } catch {
      if (seq === readSeq.current) setConfig((prev) => (prev === undefined ? null : prev));
    }
  }, [cfg, nodeId]);

  useEffect(() => {
    const seq = ++readSeq.current;
    fetchNodeConfig(cfg, nodeId).then(
      (read) => {
        if (seq === readSeq.current && (!read || read.node_id === nodeId)) setConfig(read);
      },
      () => {
        if (seq === readSeq.current) setConfig(null);
      },
    );
    const seqs = readSeq;
    const writes = abort;
    return () => {
      seqs.current++;
      writes.current?.abort();
    };
  }, [cfg, nodeId]);

  const hot = resolveNodeHotConfig(node, config ?? null, session, readOnly);
  const current = (config && (effectiveModelOf(config) || str(config.model))) || str(node?.model) || str(session?.model);
  const version = str(node?.node_version) || str(session?.node_version);
  const reportedKey = hot.reportedModels.join("\n");

  // The list follows the node and its runtime, not every re-render.
  const fixedList = useMemo(
    () => (hot.openCodeV2 ? null : staticModelList(node, session, hot, current)),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [hot.openCodeV2, hot.runtime, reportedKey, current],
  );
  const cachedList = useMemo(
    () => (hot.openCodeV2 ? cachedV2List(cfg, nodeId, hot, version) : null),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [cfg, nodeId, hot.openCodeV2, hot.runtime, version],
  );
  const [liveList, setLiveList] = useState<{ key: string; list: ModelList } | null>(null);
  const liveKey = `${hot.runtime}|${version}|${config ? config.config_revision : ""}`;

  useEffect(() => {
    if (!hot.openCodeV2) return;
    const controller = new AbortController();
    let retry: ReturnType<typeof setTimeout> | undefined;
    const load = (again: boolean) =>
      void loadV2List({ cfg, nodeId, node, session, config: config ?? null, hot, version }, controller.signal).then((loaded) => {
        if (controller.signal.aborted || loaded.models === null) return;
        setLiveList({ key: liveKey, list: loaded });
        // A machine that reported nothing yet is asked once more.
        if (loaded.retryAfterMs && !again) retry = setTimeout(() => load(true), loaded.retryAfterMs);
      });
    load(false);
    return () => {
      controller.abort();
      clearTimeout(retry);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cfg, nodeId, hot.openCodeV2, liveKey]);

  const list: ModelList | null = fixedList ?? (liveList?.key === liveKey ? liveList.list : null) ?? cachedList ?? (hot.openCodeV2 ? { models: null, snapshot: null, note: t(str(node?.lifecycle_daemon_node_id) || str(session?.lifecycle_daemon_node_id) ? "nodeModel.editor.v2Loading" : "nodeModel.editor.v2NoDaemon"), fromMachine: false } : null);

  const run = async (work: (signal: AbortSignal) => Promise<SwitchEnd>, texts: { applied: string; waiting?: (s: number) => string; diag: (end: SwitchEnd) => string | undefined }) => {
    abort.current?.abort();
    const controller = new AbortController();
    abort.current = controller;
    setBusy(true);
    try {
      const end = await work(controller.signal);
      if (end.kind === "aborted") return;
      if (end.kind === "applied") {
        setPhase({ tone: "success", text: texts.applied });
        if (end.read) setConfig(end.read);
      } else if (end.kind === "conflict") {
        setPhase({ tone: "warning", text: t("nodeModel.phase.conflict"), diag: texts.diag(end) });
        await reload();
      } else if (end.kind === "busy") {
        // Another change of this node is still being confirmed, or the node is mid-turn.
        setPhase({ tone: "warning", text: t(end.pending ? "nodeModel.phase.busy" : "nodeModel.variant.busy") });
      } else if (end.kind === "failed") {
        setPhase({ tone: "error", text: t("nodeModel.phase.failed", { message: end.message }), diag: texts.diag(end) });
      } else if (end.kind === "rejected") {
        setPhase({ tone: "error", text: t("nodeModel.codex.reasonRejected") });
        if (end.read) setConfig(end.read);
      } else {
        setPhase({ tone: "warning", text: "", diag: texts.diag(end) });
        if (end.read) setConfig(end.read);
      }
      return end;
    } finally {
      if (abort.current === controller) setBusy(false);
    }
  };

  const pickModel = async (model: string) => {
    setOpen(false);
    if (!config) return;
    const hotWrite = hot.hotApplyKind === "codex" || hot.hotApplyKind === "grok";
    const variant = str(config.modelVariant) || null;
    const keep = variantAfterModelSwitch(variant, current, model, (m) => paletteVariantChoices(list?.snapshot ?? null, m));
    setPhase({ tone: "info", text: t("nodeModel.phase.submitting", { model }) });
    const diag = (end: SwitchEnd) =>
      end.kind === "timeout" || end.kind === "failed" || end.kind === "conflict"
        ? modelChangeDiag({ kind: end.kind === "failed" ? "error" : end.kind, nodeId, runtime: hot.runtime, from: current, target: model, hot: hot.hotModel, ...(end.kind === "failed" ? { message: end.message } : {}) })
        : undefined;
    const end = await run(
      (signal) =>
        switchModel(
          { nodeId, config, model, hot: hot.hotModel, onWait: (s) => setPhase({ tone: "info", text: t(hotWrite || hot.hotModel ? "nodeModel.phase.hotWaiting" : "nodeModel.phase.restartWaiting", { s }) }) },
          switchDeps(cfg, nodeId),
          signal,
        ),
      { applied: t("nodeModel.phase.applied", { model }), diag },
    );
    if (end?.kind === "timeout") setPhase({ tone: "warning", text: t("nodeModel.phase.timeout", { model }), diag: diag(end), recheck: { model, baseRevision: config.config_revision } });
    if (end?.kind === "rejected") {
      // The node's own record of why it did not take the model.
      const last = end.read ? lastUpdateOf(end.read) : null;
      const message = redactSecrets(str((end.read?.last_update as Record<string, unknown> | null)?.error) || `last_update=${last?.status ?? "rejected"}`);
      setPhase({ tone: "error", text: t("nodeModel.phase.failed", { message }), diag: modelChangeDiag({ kind: "error", nodeId, runtime: hot.runtime, from: current, target: model, message }) });
    }
    if (end?.kind === "applied" && keep.hint) setPhase({ tone: "success", text: `${t("nodeModel.phase.applied", { model })}\n${keep.hint}` });
  };

  const recheck = async (request: { model: string; baseRevision: number }) => {
    const read = await fetchNodeConfig(cfg, nodeId).catch(() => null);
    const verdict = recheckAfterTimeout(request, read);
    if (read) setConfig(read);
    if (verdict.kind === "applied") setPhase({ tone: "success", text: t("nodeModel.phase.applied", { model: request.model }) });
    else if (verdict.kind === "restart") {
      // The node moved on: wait again from its revision, without writing again.
      const model = request.model;
      setPhase({ tone: "info", text: t(hot.hotModel ? "nodeModel.phase.hotWaiting" : "nodeModel.phase.restartWaiting", { s: 0 }) });
      const end = await run(
        (signal) =>
          waitForModel(
            { model, baseRevision: verdict.baseRevision, hot: hot.hotModel, updateId: null, quick: false, onWait: (s) => setPhase({ tone: "info", text: t(hot.hotModel ? "nodeModel.phase.hotWaiting" : "nodeModel.phase.restartWaiting", { s }) }) },
            switchDeps(cfg, nodeId),
            signal,
          ),
        { applied: t("nodeModel.phase.applied", { model }), diag: () => undefined },
      );
      if (end?.kind === "timeout") setPhase({ tone: "warning", text: t("nodeModel.phase.timeout", { model }), recheck: { model, baseRevision: verdict.baseRevision } });
    }
  };

  const pickEffort = async (effort: string) => {
    if (!config) return;
    const label = codexEffortLabel(effort);
    setPhase({ tone: "info", text: t("nodeModel.effort.switching", { label }) });
    const end = await run((signal) => switchEffort({ nodeId, config, effort }, switchDeps(cfg, nodeId), signal), {
      applied: t(hot.hotModel ? "nodeModel.effort.hotDone" : "nodeModel.effort.done", { label }),
      diag: () => undefined,
    });
    if (end?.kind === "timeout") setPhase({ tone: "info", text: t("nodeModel.effort.later", { label }) });
    if (end?.kind === "conflict") setPhase({ tone: "warning", text: t("nodeModel.effort.conflict") });
  };

  const pickVariant = async (variant: string | null) => {
    if (!config) return;
    const model = effectiveModelOf(config);
    if (!model) return setPhase({ tone: "error", text: t("nodeModel.variant.noEffective") });
    if (variant !== null && !isValidVariant(variant)) return setPhase({ tone: "error", text: t("nodeModel.variant.invalid") });
    setPhase({ tone: "info", text: t("nodeModel.variant.waiting", { v: variant ?? "—", s: 0 }) });
    const end = await run(
      (signal) => switchVariant({ nodeId, config, model, variant, onWait: (s) => setPhase({ tone: "info", text: t("nodeModel.variant.waiting", { v: variant ?? "—", s }) }) }, switchDeps(cfg, nodeId), signal),
      { applied: variant ? t("nodeModel.variant.applied", { v: variant }) : t("nodeModel.variant.cleared"), diag: () => undefined },
    );
    if (end?.kind === "timeout") setPhase({ tone: "warning", text: t("nodeModel.variant.behind") });
    if (end?.kind === "failed") setPhase({ tone: "error", text: t("nodeModel.variant.failed", { code: end.message }) });
  };

  if (config === undefined) {
    return (
      <Card title={t("nodeModel.editor.title")} testId="node-model-editor">
        <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodeModel.editor.loadingConfig")}</span>
      </Card>
    );
  }

  const switchUnsupported = composerModelSwitchUnsupported(nodeId);
  const canSwitch = !readOnly && config !== null && !switchUnsupported && (hot.hotModel || config.config_update_capable === true);
  const currentMissing = hot.openCodeV2 && list?.fromMachine && list.models && list.models.length > 0 && current && !list.models.some((m) => m.key === current);
  const variantChoices = hot.effortChannel === "opencode" ? paletteVariantChoices(list?.snapshot ?? null, current) : null;
  const variantNow = config ? str(config.modelVariant) : "";

  return (
    <Card title={t("nodeModel.editor.title")} testId="node-model-editor">
      <div style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap" }}>
        <span style={{ fontSize: 12.5, color: c.textSecondary, width: 96 }}>{t("nodeModel.editor.current")}</span>
        <code data-testid="node-model-current" style={{ fontSize: 13, color: c.text }}>
          {current || t("nodeModel.editor.none")}
        </code>
        <div style={{ flex: 1 }} />
        {canSwitch ? (
          <Button kind="primary" testId="node-model-open-palette" disabled={busy} onClick={() => setOpen(true)}>
            {t("nodeModel.editor.choose")}
          </Button>
        ) : null}
      </div>
      {config === null ? <Notice tone="warning" testId="node-model-unavailable">{t("nodeModel.editor.noConfig")}</Notice> : null}
      {config !== null && !canSwitch && !readOnly && !switchUnsupported ? <Notice tone="warning" testId="node-model-unavailable">{t("nodeModel.editor.notManaged")}</Notice> : null}
      {config !== null ? <div style={{ fontSize: 12, lineHeight: 1.6, color: c.textSecondary }}>{hot.hint}</div> : null}
      {list?.note && !open ? (
        <div data-testid="node-model-note" style={{ fontSize: 12, lineHeight: 1.6, color: c.textMuted }}>
          {list.note}
        </div>
      ) : null}
      {list?.legend && !open ? (
        <div data-testid="node-model-legend" style={{ fontSize: 11.5, lineHeight: 1.6, color: c.textMuted }}>
          {list.legend}
        </div>
      ) : null}
      {currentMissing ? <Notice tone="warning" testId="node-model-missing">{t("nodeModel.editor.notInList", { model: current })}</Notice> : null}
      {canSwitch && (hot.effortChannel === "codex" || hot.effortChannel === "grok") ? (
        <div data-testid="node-model-efforts" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <span style={{ fontSize: 12.5, color: c.textSecondary }}>
            {t("nodeModel.effort.title")}
            {hot.hotModel ? ` · ${t("nodeModel.effort.hot")}` : ""}
          </span>
          {hot.effortOptions.length === 0 ? <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodeModel.effort.none")}</span> : null}
          <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
            {hot.effortOptions.map((effort) => {
              const on = effort === hot.currentEffort;
              const label = codexEffortLabel(effort);
              return (
                <button key={effort} type="button" data-testid="node-model-effort" data-effort={effort} data-current={on ? "1" : "0"} disabled={busy || on} onClick={() => void pickEffort(effort)} style={chip(on)}>
                  {on ? t("nodeModel.effort.current", { label }) : label}
                </button>
              );
            })}
          </div>
        </div>
      ) : null}
      {hot.effortChannel !== "opencode" && config && variantNow ? (
        <div data-testid="node-model-variants" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("nodeModel.variant.title")}</span>
          <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodeModel.variant.runtime", { runtime: hot.runtime || t("nodeModel.variant.unreported") })}</span>
        </div>
      ) : null}
      {hot.effortChannel === "opencode" && config ? (
        <div data-testid="node-model-variants" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("nodeModel.variant.title")}</span>
          {config.opencode_variant_config_capable !== true ? (
            <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodeModel.variant.notCapable")}</span>
          ) : variantChoices === null ? (
            <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodeModel.variant.unknown")}</span>
          ) : variantChoices.length === 0 ? (
            <span style={{ fontSize: 12.5, color: c.textMuted }}>{variantNow ? t("nodeModel.variant.noneReported", { variant: variantNow }) : t("nodeModel.variant.none")}</span>
          ) : (
            <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              {variantChoices.map((v) => (
                <button key={v} type="button" data-testid="node-model-variant" data-variant={v} disabled={busy || readOnly} onClick={() => void pickVariant(v === variantNow ? null : v)} style={chip(v === variantNow)}>
                  {v}
                </button>
              ))}
              {variantNow ? (
                <button type="button" data-testid="node-model-variant-clear" disabled={busy || readOnly} onClick={() => void pickVariant(null)} style={chip(false)}>
                  {t("nodeModel.variant.clear")}
                </button>
              ) : null}
            </div>
          )}
        </div>
      ) : null}
      {phase && phase.text ? (
        <Notice tone={phase.tone} testId="node-model-phase">
          {phase.text}
        </Notice>
      ) : null}
      {phase?.recheck ? (
        <div>
          <Button testId="node-model-recheck" disabled={busy} onClick={() => phase.recheck && void recheck(phase.recheck)}>
            {t("nodeModel.variant.recheck")}
          </Button>
        </div>
      ) : null}
      {phase?.diag ? (
        <div style={{ display: "flex", alignItems: "flex-start", gap: 8 }}>
          <code data-testid="node-model-diag" style={{ flex: 1, fontSize: 11.5, color: c.textMuted, wordBreak: "break-all" }}>
            {phase.diag}
          </code>
          {/* Written inside the click: the clipboard needs the user's gesture. */}
          <Button testId="node-model-diag-copy" onClick={() => phase.diag && void navigator.clipboard?.writeText(phase.diag).catch(() => undefined)}>
            {t("nodeModel.editor.diagCopy")}
          </Button>
        </div>
      ) : null}
      {open ? <ModelPalette models={list?.models ?? null} current={current} note={list?.note} onPick={(m) => void pickModel(m)} onClose={() => setOpen(false)} /> : null}
    </Card>
  );
}

function chip(on: boolean) {
  const c = theme.colors;
  return {
    padding: "4px 11px",
    borderRadius: 14,
    border: `1px solid ${on ? c.accent : c.border}`,
    background: on ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : "transparent",
    color: on ? c.accent : c.text,
    fontFamily: "inherit",
    fontSize: 12.5,
    fontWeight: on ? 600 : 500,
    cursor: on ? "default" : "pointer",
  } as const;
}
