// The model chip of a chat's composer: the model the node runs, opening the
// model palette (a sheet on phones), and for nodes that take variants the
// variant menu. A switch is confirmed only by the node's config read back.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchNodeConfig, type NodeConfig } from "#/hub/nodes/config";
import { fetchHubNode, peekCachedHubNode, peekCachedSession, type HubNode, type HubSession } from "#/hub/nodes/cache";
import { t, useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { catalogSnapshotsEqual, cleanCatalogSnapshot, getScopedRuntimeModelsCache, scopedCatalogKey, setScopedRuntimeModelsCache } from "./catalogCache";
import { applyScopedConfigFailure, applyScopedConfigReadback, composerModelSwitchUnsupported, IDLE_COMPOSER_CONFIG, shouldRefreshComposerConfig, type ComposerConfigState } from "./composerConfig";
import { runComposerSwitch, settleComposerSwitch, type ComposerChange, type ComposerSwitchEnd } from "./composerSwitch";
import type { ReadbackVerdict } from "./readback";
import { resolveNodeHotConfig } from "./hotConfig";
import { cachedV2List, loadV2List, staticModelList, type ModelList } from "./modelList";
import { ModelPalette } from "./ModelPalette";
import { switchDeps } from "./modelSwitch";
import { paletteModelsFromIds, paletteVariantChoices } from "./palette";
import { variantAfterModelSwitch } from "./modelChoices";
import "./texts";

const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// Per node scope, so going back to a chat shows the last read at once.
const states = new Map<string, ComposerConfigState>();

type Status = { tone: "info" | "success" | "warning" | "error"; text: string } | null;

const clock = () => Date.now();

function settledStatus(change: ComposerChange, verdict: ReadbackVerdict): Status {
  if (verdict.state === "rejected") return { tone: "error", text: t("nodeModel.phase.failed", { message: verdict.detail ?? verdict.reason }) };
  if (change.kind === "model") return { tone: "success", text: t("nodeModel.phase.applied", { model: change.model }) };
  if (change.kind === "agent") return { tone: "success", text: t("nodeModel.composer.agentApplied", { agent: change.agent }) };
  return { tone: "success", text: change.variant ? t("nodeModel.variant.applied", { v: change.variant }) : t("nodeModel.variant.cleared") };
}

export function ComposerModelControl({ cfg, alias }: { cfg: HubConfig; alias: string }) {
  // The full node: the list's light copy lacks the reported catalogue.
  const cachedNode = peekCachedHubNode(cfg, { alias }, { requireFull: true });
  const session = peekCachedSession(cfg, alias);
  const [fetched, setFetched] = useState<{ alias: string; node: HubNode } | null>(null);
  const node = cachedNode ?? (fetched?.alias === alias ? fetched.node : null);
  const nodeId = str(node?.node_id) || str(session?.node_id) || str(peekCachedHubNode(cfg, { alias })?.node_id);
  const full = node !== null;

  useEffect(() => {
    if (full) return;
    let live = true;
    fetchHubNode(cfg, { alias }).then(
      (found) => live && found.node && setFetched({ alias, node: found.node }),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [cfg, alias, full]);

  if (!nodeId) return null;
  const scope = scopedCatalogKey(cfg, nodeId);
  return <ComposerModelChip key={scope} cfg={cfg} scope={scope} nodeId={nodeId} node={node} session={session} />;
}

function ComposerModelChip({ cfg, scope, nodeId, node, session }: { cfg: HubConfig; scope: string; nodeId: string; node: HubNode | null; session: HubSession | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [state, setState] = useState<ComposerConfigState>(() => states.get(scope) ?? IDLE_COMPOSER_CONFIG);
  const [open, setOpen] = useState<"palette" | "variants" | "agents" | null>(null);
  const [list, setList] = useState<ModelList | null>(null);
  const [status, setStatus] = useState<Status>(null);
  const [busy, setBusy] = useState(false);
  const alive = useRef(true);
  const abort = useRef<AbortController | null>(null);

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
      abort.current?.abort();
    };
  }, []);

  const say = (next: Status) => {
    if (alive.current) setStatus(next);
  };

  const put = (next: ComposerConfigState) => {
    if (scope) states.set(scope, next);
    if (alive.current) setState(next);
  };

  const refresh = async (force = false) => {
    const now = clock();
    const known = states.get(scope) ?? IDLE_COMPOSER_CONFIG;
    if (!force && !shouldRefreshComposerConfig(known, nodeId, now)) return;
    try {
      const read = await fetchNodeConfig(cfg, nodeId);
      // Applied to what is known now: a switch may have ended during the read.
      put(applyScopedConfigReadback(states.get(scope) ?? known, nodeId, read, clock()));
      // An earlier switch left undecided is decided by this read.
      const settled = settleComposerSwitch(nodeId, read, clock());
      if (settled && settled.verdict.state !== "pending") say(settledStatus(settled.change, settled.verdict));
    } catch (error) {
      put(applyScopedConfigFailure(states.get(scope) ?? known, error));
    }
  };

  useEffect(() => {
    void refresh();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const entry = state.entry?.nodeId === nodeId ? state.entry : null;
  const config = (entry?.config as NodeConfig | null | undefined) ?? null;
  if (!entry || !config) {
    return state.status === "unauthorized" ? <span data-testid="chat-model-chip" data-state="unauthorized" style={{ fontSize: 11.5, color: c.textMuted }}>{t("nodeModel.composer.unauthorized")}</span> : null;
  }

  const hot = resolveNodeHotConfig(node, config, session);
  const current = entry.model || str(config.model);
  const version = str(node?.node_version) || str(session?.node_version);
  const unsupported = composerModelSwitchUnsupported(nodeId);
  const canSwitch = !unsupported && state.status !== "unauthorized" && (hot.hotModel || config.config_update_capable === true);
  // Nothing to show and nothing to change: the composer stays as it is.
  if (!current && !canSwitch) return null;
  const snapshot = list?.snapshot ?? cachedV2List(cfg, nodeId, hot, version)?.snapshot ?? cleanCatalogSnapshot(node?.opencode_catalog ?? session?.opencode_catalog);
  const variants = entry.variantCapable && hot.effortChannel === "opencode" ? paletteVariantChoices(snapshot, current) : null;
  // OpenCode agents the node offers, when it takes an agent change.
  const agents = hot.effortChannel === "opencode" && config.opencode_agent_config_capable === true && Array.isArray(config.agents) ? (config.agents as unknown[]).map(str).filter(Boolean) : [];
  const agentNow = str(config.agent);

  const openPalette = () => {
    setOpen("palette");
    void refresh();
    if (!hot.openCodeV2) {
      // The models a node reported are kept, so a later open before its config is read lists them too.
      const runtimeKey = scopedCatalogKey(cfg, nodeId, hot.runtime, version);
      const fixed = staticModelList(node, session, hot, current);
      if (fixed.fromMachine && fixed.models?.length) setScopedRuntimeModelsCache(runtimeKey, fixed.models.map((m) => m.key));
      const kept = fixed.fromMachine ? null : getScopedRuntimeModelsCache(runtimeKey);
      return setList(kept ? { models: paletteModelsFromIds(kept.snapshot), snapshot: null, note: null, fromMachine: true } : fixed);
    }
    // The cached catalogue shows at once; the live one replaces it only when it differs.
    const cached = cachedV2List(cfg, nodeId, hot, version);
    setList(cached);
    const controller = new AbortController();
    abort.current = controller;
    void loadV2List({ cfg, nodeId, node, session, config, hot, version }, controller.signal).then((loaded) => {
      if (controller.signal.aborted || !alive.current || loaded.models === null) return;
      if (cached && loaded.snapshot && catalogSnapshotsEqual(cached.snapshot, loaded.snapshot)) return;
      setList(loaded);
    });
  };

  const switchTo = async (change: ComposerChange, texts: { submitting: string; confirmed: string; unconfirmed: string }) => {
    setOpen(null);
    setBusy(true);
    setStatus({ tone: "info", text: texts.submitting });
    const controller = new AbortController();
    abort.current?.abort();
    abort.current = controller;
    let end: ComposerSwitchEnd;
    try {
      end = await runComposerSwitch({ nodeId, config, change }, switchDeps(cfg, nodeId), controller.signal);
    } finally {
      if (alive.current) setBusy(false);
    }
    if (!alive.current || end.kind === "aborted") return;
    let next = states.get(scope) ?? state;
    if ("read" in end && end.read) next = applyScopedConfigReadback(next, nodeId, end.read, clock());
    // Undecided: the next look at the chip reads the node again.
    if (end.kind !== "confirmed" && next.entry) next = { ...next, entry: { ...next.entry, stale: true } };
    put(next);
    if (end.kind === "confirmed") setStatus({ tone: "success", text: texts.confirmed });
    else if (end.kind === "rejected") setStatus({ tone: "error", text: t("nodeModel.phase.failed", { message: end.verdict.detail ?? end.verdict.reason }) });
    else if (end.kind === "unconfirmed") setStatus({ tone: "warning", text: texts.unconfirmed });
    else if (end.kind === "conflict") {
      setStatus({ tone: "warning", text: t("nodeModel.phase.conflict") });
      void refresh(true);
    } else if (end.kind === "blocked") setStatus({ tone: "warning", text: t("nodeModel.phase.busy") });
    else if (end.kind === "busy") setStatus({ tone: "warning", text: t("nodeModel.variant.busy") });
    else if (end.kind === "unsupported") setStatus({ tone: "error", text: t("nodeModel.composer.unsupported") });
    else setStatus({ tone: "error", text: t("nodeModel.phase.failed", { message: end.message }) });
  };

  const pickModel = (model: string) => {
    // A set variant is kept across the switch; say so when the new model may not offer it.
    const kept = variantAfterModelSwitch(entry.modelVariant, current, model, (m) => paletteVariantChoices(snapshot, m));
    const applied = t("nodeModel.phase.applied", { model });
    void switchTo({ kind: "model", model }, { submitting: t("nodeModel.phase.submitting", { model }), confirmed: kept.hint ? `${applied}。${kept.hint}` : applied, unconfirmed: t("nodeModel.composer.unconfirmed", { model }) });
  };
  const pickAgent = (agent: string) =>
    void switchTo(
      { kind: "agent", agent },
      { submitting: t("nodeModel.composer.agentSubmitting", { agent }), confirmed: t("nodeModel.composer.agentApplied", { agent }), unconfirmed: t("nodeModel.composer.agentUnconfirmed", { agent }) },
    );
  const pickVariant = (variant: string | null) =>
    void switchTo(
      { kind: "variant", model: current, variant },
      {
        submitting: t("nodeModel.composer.variantSubmitting", { v: variant ?? "—" }),
        confirmed: variant ? t("nodeModel.variant.applied", { v: variant }) : t("nodeModel.variant.cleared"),
        unconfirmed: t("nodeModel.composer.variantUnconfirmed", { v: variant ?? "—" }),
      },
    );

  const chipStyle = { border: `1px solid ${c.border}`, background: c.card, color: c.text, borderRadius: 8, padding: "4px 10px", font: "inherit", fontSize: 12, cursor: canSwitch && !busy ? "pointer" : "default", maxWidth: 220, flexShrink: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" } as const;
  const menuStyle = { position: "absolute", bottom: "100%", left: 0, marginBottom: 4, zIndex: 30, background: c.card, border: `1px solid ${c.border}`, borderRadius: 8, padding: 4, display: "flex", flexDirection: "column", minWidth: 140 } as const;
  const menuItem = (on: boolean) => ({ textAlign: "left", padding: "6px 8px", border: "none", borderRadius: 6, background: on ? c.bg : "transparent", color: c.text, font: "inherit", fontSize: 12.5, cursor: "pointer" }) as const;
  const tone = status ? { info: c.textMuted, success: c.accent, warning: c.textSecondary, error: c.failed }[status.tone] : c.textMuted;

  return (
    // It takes the row's free width, so a long status line shortens itself, not the other buttons.
    <span style={{ display: "flex", flex: "1 1 0", alignItems: "center", gap: 6, minWidth: 0 }}>
      <button
        type="button"
        data-testid="chat-model-chip"
        data-state={state.status}
        title={canSwitch ? t("nodeModel.editor.choose") : unsupported ? t("nodeModel.composer.unsupported") : t("nodeModel.editor.notManaged")}
        disabled={!canSwitch || busy}
        onClick={openPalette}
        style={chipStyle}
      >
        {current || t("nodeModel.editor.none")}
      </button>
      {variants !== null && canSwitch ? (
        <span style={{ position: "relative", flexShrink: 0 }}>
          <button type="button" data-testid="chat-variant-chip" disabled={busy} onClick={() => setOpen(open === "variants" ? null : "variants")} style={chipStyle}>
            {entry.modelVariant ?? t("nodeModel.variant.title")}
          </button>
          {open === "variants" && variants !== null ? (
            <div role="menu" data-testid="chat-variant-menu" style={menuStyle}>
              {variants.length === 0 ? <span style={{ padding: "6px 8px", fontSize: 12, color: c.textMuted }}>{t("nodeModel.variant.none")}</span> : null}
              {variants.map((v) => (
                <button key={v} type="button" role="menuitem" data-testid="chat-variant-item" data-variant={v} onClick={() => pickVariant(v === entry.modelVariant ? null : v)} style={menuItem(v === entry.modelVariant)}>
                  {v === entry.modelVariant ? `${v} ✓` : v}
                </button>
              ))}
              {entry.modelVariant ? (
                <button type="button" role="menuitem" data-testid="chat-variant-clear" onClick={() => pickVariant(null)} style={{ textAlign: "left", padding: "6px 8px", border: "none", borderRadius: 6, background: "transparent", color: c.textSecondary, font: "inherit", fontSize: 12.5, cursor: "pointer" }}>
                  {t("nodeModel.variant.clear")}
                </button>
              ) : null}
            </div>
          ) : null}
        </span>
      ) : null}
      {agents.length > 0 && canSwitch ? (
        <span style={{ position: "relative", flexShrink: 0 }}>
          <button type="button" data-testid="chat-agent-chip" disabled={busy} onClick={() => setOpen(open === "agents" ? null : "agents")} style={chipStyle}>
            {agentNow || t("nodeModel.composer.agent")}
          </button>
          {open === "agents" ? (
            <div role="menu" data-testid="chat-agent-menu" style={menuStyle}>
              {agents.map((a) => (
                <button key={a} type="button" role="menuitem" data-testid="chat-agent-item" data-agent={a} disabled={a === agentNow} onClick={() => pickAgent(a)} style={menuItem(a === agentNow)}>
                  {a === agentNow ? `${a} ✓` : a}
                </button>
              ))}
            </div>
          ) : null}
        </span>
      ) : null}
      {status ? (
        <span role="status" data-testid="chat-model-status" data-tone={status.tone} style={{ flex: "1 1 0", minWidth: 0, fontSize: 11.5, color: tone, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }} title={status.text}>
          {status.text}
        </span>
      ) : null}
      {open === "palette" ? <ModelPalette models={list?.models ?? null} current={current} note={list?.note} onPick={pickModel} onClose={() => setOpen(null)} /> : null}
    </span>
  );
}
