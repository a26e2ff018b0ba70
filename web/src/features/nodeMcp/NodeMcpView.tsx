// The node's MCP health and communication settings: what it mounted and
// how healthy that is, its permission mode, who may talk to it, its channels,
// the controlled upload folders and its safe run flags. Edits are a draft,
// confirmed as a list of changes, saved step by step and read back.
import { useCallback, useEffect, useState, type ReactNode } from "react";
import { putNodePeerAllowlist, putNodePermissionMode } from "#/hub/access";
import type { HubConfig } from "#/hub/config";
import { runNodeLifecycleAction, updateNodeConfig, type LifecycleNode } from "#/hub/nodeOps";
import { fetchNodeConfig, type NodeConfig } from "#/hub/nodes/config";
import { fetchHubNode, peekCachedHubNodeNames, type HubNode, type HubSession } from "#/hub/nodes/cache";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Badge, Notice, PillButton, SectionTitle } from "#/ui/sectionBits";
import { fieldStyle } from "#/ui/adminPanel";
import {
  MAX_NODE_CHANNELS,
  MAX_UPLOAD_ALLOWLIST_ENTRY_LEN,
  MAX_UPLOAD_ALLOWLIST_ITEMS,
  PERMISSION_MODES,
  SAFE_PERMISSION_MODES,
  buildNodeMcpEditDraft,
  buildNodeMcpEditPlan,
  executeNodeMcpConfigSave,
  resolveNodeMcpEditAvailability,
  sanitizeMcpErrorText,
  validateChannelEntry,
  validatePeerEntry,
  validateSafeFlagsDraft,
  validateUploadAllowlistEntry,
  type ConfigLoad,
  type McpDraft,
  type McpPlan,
  type SafeFlagsDraft,
} from "./model";
import { buildNodeMcpPanelView, checkedAtText, mcpReasonText, type ListView, type McpHealthView } from "./panel";
import "./texts";

const QUICK_PEERS = 6;

function Chip({ label, onRemove, removeLabel }: { label: string; onRemove?: () => void; removeLabel?: string }) {
  const c = theme.colors;
  return (
    <span style={{ display: "inline-flex", alignItems: "center", gap: 4, padding: "2px 8px", borderRadius: 10, border: `1px solid ${c.border}`, fontSize: 12.5, maxWidth: "100%", overflowWrap: "anywhere" }}>
      {label}
      {onRemove ? (
        <button type="button" aria-label={removeLabel} onClick={onRemove} style={{ border: "none", background: "transparent", color: c.textMuted, cursor: "pointer", padding: 0 }}>
          ×
        </button>
      ) : null}
    </span>
  );
}

function ListValue({ view, testId }: { view: ListView; testId: string }) {
  const c = theme.colors;
  if (view.kind === "text")
    return (
      <div data-testid={testId} data-count="0" style={{ color: c.textSecondary }}>
        {view.text}
      </div>
    );
  return (
    <div data-testid={testId} data-count={view.items.length} style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
      {view.items.map((item) => (
        <Chip key={item} label={item} />
      ))}
    </div>
  );
}

// One entry field with its add button and the error of the last try.
function EntryAdder(p: { testId: string; placeholder: string; onAdd(entry: string): string | null; hint?: string }) {
  const c = theme.colors;
  const { t } = useTranslation();
  const [value, setValue] = useState("");
  const [error, setError] = useState("");
  const add = () => {
    const refused = p.onAdd(value);
    setError(refused ?? "");
    if (!refused) setValue("");
  };
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <div style={{ display: "flex", gap: 6, alignItems: "center", flexWrap: "wrap" }}>
        <input data-testid={`${p.testId}-input`} value={value} placeholder={p.placeholder} onChange={(e) => setValue(e.target.value)} onKeyDown={(e) => e.key === "Enter" && add()} style={{ ...fieldStyle(), maxWidth: 300, minWidth: 0, flex: "1 1 180px" }} />
        <PillButton label={t("nodeMcp.peers.add")} testId={`${p.testId}-add`} onPress={add} />
      </div>
      {error ? (
        <div data-testid={`${p.testId}-error`} style={{ fontSize: 12.5, color: c.failed }}>
          {error}
        </div>
      ) : null}
      {p.hint ? <div style={{ fontSize: 12, color: c.textMuted }}>{p.hint}</div> : null}
    </div>
  );
}

function EditBlock({ title, badge, children, testId }: { title: string; badge?: string; children: ReactNode; testId: string }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: "10px 12px", display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, fontWeight: 600, fontSize: 13.5, color: c.text, flexWrap: "wrap" }}>
        {title}
        {badge ? <Badge text={badge} tone="warn" /> : null}
      </div>
      {children}
    </div>
  );
}

function HealthBlock({ health, onRestart, restartNote, busy }: { health: McpHealthView | null; onRestart: (() => void) | null; restartNote: { ok: boolean; text: string } | null; busy: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  if (!health)
    return (
      <div data-testid="node-mcp-health" data-status="none" style={{ fontSize: 13, color: c.textSecondary }}>
        {t("nodeMcp.health.none")}
      </div>
    );
  const status = health.status ?? "unreported";
  const tone = status === "healthy" ? "accent" : status === "missing" ? "error" : status === "degraded" ? "warn" : "muted";
  return (
    <div data-testid="node-mcp-health" data-status={status} style={{ display: "flex", flexDirection: "column", gap: 8 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap", fontSize: 13 }}>
        <span style={{ fontWeight: 600, color: c.text }}>{t("nodeMcp.health.title")}</span>
        <Badge text={t(`nodeMcp.health.status.${status}`)} tone={tone} />
        {health.phase ? <Badge text={t(`nodeMcp.health.phase.${health.phase}`)} /> : null}
        {health.totalTools !== null ? <span style={{ color: c.textSecondary }}>{t("nodeMcp.health.totalTools", { count: health.totalTools })}</span> : null}
        {health.checkedAt !== null ? (
          <span data-testid="node-mcp-checked" style={{ color: c.textMuted, marginLeft: "auto" }}>
            {checkedAtText(health.checkedAt)}
          </span>
        ) : null}
      </div>
      {health.alert ? (
        <div data-testid="node-mcp-alert" data-kind={health.alert.kind} role="alert" style={{ border: `1px solid ${c.failed}`, borderRadius: 10, padding: "10px 12px", display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
          <div style={{ fontWeight: 600, color: c.failed }}>{t(`nodeMcp.alert.${health.alert.kind}`)}</div>
          {health.alert.reason ? <div style={{ color: c.text }}>{mcpReasonText(health.alert.reason)}</div> : null}
          <div style={{ color: c.textSecondary }}>{t("nodeMcp.alert.hint")}</div>
          {onRestart ? (
            <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
              <PillButton primary label={t("nodeMcp.alert.rebuild")} disabled={busy} testId="node-mcp-rebuild" onPress={onRestart} />
              <PillButton label={t("nodeMcp.alert.restart")} disabled={busy} testId="node-mcp-restart" onPress={onRestart} />
            </div>
          ) : null}
          {restartNote ? <Notice tone={restartNote.ok ? "muted" : "error"} text={restartNote.text} testId="node-mcp-restart-note" /> : null}
        </div>
      ) : null}
      <div style={{ display: "flex", flexDirection: "column", gap: 4 }}>
        {health.servers.map((s) => (
          <div key={s.name} data-testid="node-mcp-server" data-name={s.name} style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap", fontSize: 12.5, padding: "6px 10px", borderRadius: 8, border: `1px solid ${c.border}` }}>
            <span style={{ fontWeight: 600, color: c.text }}>{s.name}</span>
            <span style={{ color: c.textMuted }}>{s.transport}</span>
            <Badge text={t(`nodeMcp.health.status.${s.status ?? "unreported"}`)} tone={s.status === "healthy" ? "accent" : s.status === "missing" ? "error" : s.status === "degraded" ? "warn" : "muted"} />
            <span style={{ color: s.connected === false ? c.failed : c.textSecondary }}>{t(s.connected === true ? "nodeMcp.health.connected" : s.connected === false ? "nodeMcp.health.disconnected" : "nodeMcp.health.connectionUnknown")}</span>
            <span style={{ color: c.textSecondary }}>{s.toolCount !== null ? t("nodeMcp.health.tools", { count: s.toolCount }) : t("nodeMcp.health.toolsUnknown")}</span>
            {s.hasSendTask !== null ? <span style={{ color: s.hasSendTask ? c.textSecondary : c.failed }}>{t(s.hasSendTask ? "nodeMcp.health.sendTaskReady" : "nodeMcp.health.sendTaskMissing")}</span> : null}
            {s.error ? <span style={{ color: c.textMuted, flexBasis: "100%" }}>{s.error}</span> : null}
          </div>
        ))}
      </div>
    </div>
  );
}

export function NodeMcpView({
  cfg,
  nodeId,
  node: given,
  session,
  readOnly,
  onManagePermissions,
}: {
  cfg: HubConfig;
  nodeId: string;
  node: HubNode | null;
  session?: HubSession | null;
  readOnly: boolean;
  onManagePermissions?: () => void;
}) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [node, setNode] = useState<HubNode | null>(given);
  const [config, setConfig] = useState<NodeConfig | null>(null);
  const [configLoad, setConfigLoad] = useState<ConfigLoad>("loading");
  const [draft, setDraft] = useState<McpDraft | null>(null);
  const [plan, setPlan] = useState<McpPlan | null>(null);
  const [saving, setSaving] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const [restart, setRestart] = useState<{ busy: boolean; note: { ok: boolean; text: string } | null }>({ busy: false, note: null });

  const loadConfig = useCallback(async () => {
    if (!nodeId) return;
    try {
      const read = await fetchNodeConfig(cfg, nodeId);
      setConfig(read);
      setConfigLoad(read ? "loaded" : "unavailable");
    } catch {
      setConfigLoad((prev) => (prev === "loaded" ? prev : "failed"));
    }
  }, [cfg, nodeId]);

  const reread = useCallback(async () => {
    if (!nodeId) return;
    const nodeRead = fetchHubNode(cfg, { nodeId, force: true }).then(
      (found) => found.node && setNode(found.node),
      () => undefined, // The last read stays on screen.
    );
    await Promise.all([nodeRead, loadConfig()]);
  }, [cfg, nodeId, loadConfig]);

  useEffect(() => {
    if (!nodeId) return;
    let live = true;
    fetchHubNode(cfg, { nodeId, force: true }).then(
      (found) => live && found.node && setNode(found.node),
      () => undefined,
    );
    fetchNodeConfig(cfg, nodeId).then(
      (read) => {
        if (!live) return;
        setConfig(read);
        setConfigLoad(read ? "loaded" : "unavailable");
      },
      () => live && setConfigLoad("failed"),
    );
    return () => {
      live = false;
    };
  }, [cfg, nodeId]);

  const row = node ?? {};
  const current = buildNodeMcpEditDraft(row, config, session ?? null);
  const access = resolveNodeMcpEditAvailability({ readOnly, node, config, configLoad });
  const view = buildNodeMcpPanelView({ node: row, config, session: session ?? null, configLoad, editable: access.permissions, remoteEditable: access.remote });
  const shown = draft ?? current;

  // Any change of the draft drops a plan made from the previous one.
  const edit = (next: McpDraft) => {
    setDraft(next);
    setPlan(null);
  };
  const setFlag = <K extends keyof SafeFlagsDraft>(key: K, value: SafeFlagsDraft[K]) => draft && edit({ ...draft, flags: { ...draft.flags, [key]: value } });
  const flagErrors = draft ? validateSafeFlagsDraft(draft.flags) : {};

  const save = async () => {
    if (!plan?.ok || !draft) return;
    setSaving(true);
    // The revision the draft was made from: a write since then is a conflict.
    const baseRevision = config?.config_revision;
    const outcome = await executeNodeMcpConfigSave(plan.steps, {
      putMode: async (mode) => {
        const r = await putNodePermissionMode(cfg, nodeId, mode);
        return r.ok ? { ok: true } : { ok: false, status: r.status, error: r.error };
      },
      putPeers: async (peers) => {
        const r = await putNodePeerAllowlist(cfg, nodeId, peers);
        return r.ok ? { ok: true } : { ok: false, status: r.status, error: r.error };
      },
      updateConfig: async (patch) => {
        const r = await updateNodeConfig(cfg, { nodeId, baseRevision, patch });
        if (r.ok) return { ok: true, applyMode: r.apply_mode };
        return { ok: false, status: r.status ?? (r.conflict ? 409 : undefined), error: r.error, uncertain: r.uncertain };
      },
    });
    setSaving(false);
    setPlan(null);
    setResult({ ok: outcome.ok, text: outcome.message });
    if (outcome.ok) setDraft(null);
    // Whatever was applied, the Hub's copy is what the page shows next.
    await reread();
  };

  const restartNode = async () => {
    setRestart({ busy: true, note: null });
    const target: LifecycleNode = {
      node_id: nodeId,
      ...(typeof row.alias === "string" ? { alias: row.alias } : {}),
      ...(typeof row.managed === "string" ? { managed: row.managed } : {}),
      ...("adoption" in row ? { adoption: (row.adoption as LifecycleNode["adoption"]) ?? null } : {}),
      ...(typeof row.lifecycle_daemon_node_id === "string" ? { lifecycle_daemon_node_id: row.lifecycle_daemon_node_id } : {}),
    };
    const reply = await runNodeLifecycleAction(cfg, "restart_node", target);
    const error = reply.ok === false ? sanitizeMcpErrorText(String(reply.error ?? "")) : "";
    setRestart({ busy: false, note: reply.ok === false ? { ok: false, text: t("nodeMcp.alert.restartFailed", { error }) } : { ok: true, text: t("nodeMcp.alert.restarting") } });
  };

  const quickPeers = draft ? peekCachedHubNodeNames(cfg).filter((name) => name !== row.alias && !draft.peers.includes(name)).slice(0, QUICK_PEERS) : [];
  const tag = draft ? t("nodeMcp.tag.editing") : access.permissions ? t("nodeMcp.tag.editable") : t("nodeMcp.tag.readOnly");
  const label = (text: string) => <div style={{ color: c.textSecondary }}>{text}</div>;
  const remoteReason = access.permissions && !access.remote ? access.remoteReason : "";

  return (
    <section data-testid="node-mcp" data-editing={draft ? "1" : "0"} style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <SectionTitle title={t("nodeMcp.title")}>
        <Badge text={tag} tone={draft ? "accent" : "muted"} testId="node-mcp-tag" />
        {access.permissions ? (
          draft ? (
            <PillButton label={t("nodeMcp.exitEdit")} testId="node-mcp-exit" onPress={() => (setDraft(null), setPlan(null))} />
          ) : (
            <PillButton label={t("nodeMcp.edit")} testId="node-mcp-edit" onPress={() => (setDraft(current), setResult(null))} />
          )
        ) : null}
        <PillButton label={t("nodeMcp.panelRefresh")} testId="node-mcp-panel-refresh" onPress={() => void reread()} />
      </SectionTitle>
      {!access.permissions ? <Notice text={access.reason} testId="node-mcp-locked" /> : null}
      <HealthBlock health={view.health} onRestart={access.permissions ? () => void restartNode() : null} restartNote={restart.note} busy={restart.busy} />

      {!draft ? (
        <div data-testid="node-mcp-fields" style={{ display: "grid", gridTemplateColumns: "minmax(96px, 140px) minmax(0, 1fr)", gap: "10px 16px", alignItems: "start", fontSize: 13.5, color: c.text }}>
          {label(t("nodeMcp.mode.label"))}
          <div data-testid="node-mcp-mode" data-mode={current.permissionMode} style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
            <Badge text={view.permissionMode} tone={current.permissionMode === "normal" ? "muted" : "warn"} />
            {onManagePermissions && access.permissions ? <PillButton label={t("nodeMcp.panel.manage")} testId="node-mcp-manage" onPress={onManagePermissions} /> : null}
          </div>
          {label(t("nodeMcp.peers.label"))}
          <ListValue view={view.peers} testId="node-mcp-peers" />
          {label(t("nodeMcp.panel.channels"))}
          <ListValue view={view.channels} testId="node-mcp-channels" />
          {label(t("nodeMcp.panel.upload"))}
          <ListValue view={view.upload} testId="node-mcp-upload" />
          {label(t("nodeMcp.panel.flags"))}
          {view.flags === null || view.flags.length === 0 ? (
            <div data-testid="node-mcp-flags" data-count="0" style={{ color: c.textSecondary }}>
              {view.flags !== null ? t("nodeMcp.panel.flagsNone") : configLoad === "loading" ? t("nodeMcp.panel.uploadLoading") : t("nodeMcp.panel.uploadUnavailable")}
            </div>
          ) : (
            <div data-testid="node-mcp-flags" data-count={view.flags.length} style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5 }}>
              {view.flags.map((f) => (
                <div key={f.key} data-key={f.key} style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
                  <code style={{ color: c.textSecondary }}>{f.key}</code>
                  <span style={{ color: c.text, overflowWrap: "anywhere" }}>{f.value}</span>
                  {f.highRisk ? <Badge text={t("nodeMcp.panel.highRisk")} tone="error" /> : null}
                </div>
              ))}
            </div>
          )}
        </div>
      ) : (
        <div style={{ display: "flex", flexDirection: "column", gap: 10, fontSize: 13.5, color: c.text }}>
          <EditBlock title={t("nodeMcp.section.peers")} testId="node-mcp-edit-peers">
            <div role="radiogroup" aria-label={t("nodeMcp.mode.label")} style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center" }}>
              <span style={{ color: c.textSecondary, fontSize: 13 }}>{t("nodeMcp.mode.label")}</span>
              {PERMISSION_MODES.map((m) => (
                <PillButton key={m} label={t(`nodeMcp.mode.${m}`)} active={draft.permissionMode === m} testId={`node-mcp-mode-${m}`} onPress={() => edit({ ...draft, permissionMode: m })} />
              ))}
            </div>
            <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              <PillButton label={t("nodeMcp.peers.open")} active={draft.peerMode === "unrestricted"} testId="node-mcp-peers-open" onPress={() => edit({ ...draft, peerMode: "unrestricted" })} />
              <PillButton label={t("nodeMcp.peers.only")} active={draft.peerMode === "restricted"} testId="node-mcp-peers-only" onPress={() => edit({ ...draft, peerMode: "restricted" })} />
            </div>
            {draft.peerMode === "restricted" ? (
              <>
                <div data-testid="node-mcp-peers" data-count={shown.peers.length} style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
                  {draft.peers.map((p) => (
                    <Chip key={p} label={p} removeLabel={t("nodeMcp.peers.remove", { peer: p })} onRemove={() => edit({ ...draft, peers: draft.peers.filter((x) => x !== p) })} />
                  ))}
                </div>
                {draft.peers.length === 0 ? <div style={{ fontSize: 12.5, color: c.blocked }}>{t("nodeMcp.peers.emptyHint")}</div> : null}
                <EntryAdder
                  testId="node-mcp-peer"
                  placeholder={t("nodeMcp.peers.placeholder")}
                  onAdd={(entry) => {
                    const error = validatePeerEntry(entry, draft.peers);
                    if (!error) edit({ ...draft, peers: [...draft.peers, entry.trim()] });
                    return error;
                  }}
                />
                {quickPeers.length > 0 ? (
                  <div style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center", fontSize: 12.5 }}>
                    <span style={{ color: c.textMuted }}>{t("nodeMcp.peers.quick")}</span>
                    {quickPeers.map((name) => (
                      <PillButton key={name} label={`+ ${name}`} onPress={() => edit({ ...draft, peers: [...draft.peers, name] })} />
                    ))}
                  </div>
                ) : null}
              </>
            ) : null}
          </EditBlock>

          {access.remote ? (
            <>
              <EditBlock title={t("nodeMcp.section.channels")} testId="node-mcp-edit-channels">
                <div data-testid="node-mcp-channel-list" style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
                  {draft.channels.map((ch) => (
                    <Chip key={ch} label={ch} removeLabel={t("nodeMcp.channels.remove", { channel: ch })} onRemove={() => edit({ ...draft, channels: draft.channels.filter((x) => x !== ch) })} />
                  ))}
                </div>
                <EntryAdder
                  testId="node-mcp-channel"
                  placeholder={t("nodeMcp.channels.placeholder")}
                  hint={t("nodeMcp.channels.hint", { max: MAX_NODE_CHANNELS })}
                  onAdd={(entry) => {
                    const error = validateChannelEntry(entry, draft.channels);
                    if (!error) edit({ ...draft, channels: [...draft.channels, entry.trim()] });
                    return error;
                  }}
                />
              </EditBlock>
              <EditBlock title={t("nodeMcp.section.upload")} badge={t("nodeMcp.upload.badge")} testId="node-mcp-edit-upload">
                <div data-testid="node-mcp-upload-list" style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
                  {draft.uploadAllowlist.map((u) => (
                    <Chip key={u} label={u} removeLabel={t("nodeMcp.upload.remove", { entry: u })} onRemove={() => edit({ ...draft, uploadAllowlist: draft.uploadAllowlist.filter((x) => x !== u) })} />
                  ))}
                </div>
                <EntryAdder
                  testId="node-mcp-upload"
                  placeholder={t("nodeMcp.upload.placeholder")}
                  hint={t("nodeMcp.upload.hint", { max: MAX_UPLOAD_ALLOWLIST_ITEMS, len: MAX_UPLOAD_ALLOWLIST_ENTRY_LEN })}
                  onAdd={(entry) => {
                    const error = validateUploadAllowlistEntry(entry, draft.uploadAllowlist);
                    if (!error) edit({ ...draft, uploadAllowlist: [...draft.uploadAllowlist, entry.trim()] });
                    return error;
                  }}
                />
              </EditBlock>
              <EditBlock title={t("nodeMcp.section.flags")} testId="node-mcp-edit-flags">
                <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(200px, 1fr))", gap: "8px 12px" }}>
                  {(["timeout", "maxTurns", "budget"] as const).map((key) => (
                    <label key={key} style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary }}>
                      {t(`nodeMcp.flags.${key}`)}
                      <input data-testid={`node-mcp-flag-${key}`} inputMode="decimal" value={draft.flags[key]} onChange={(e) => setFlag(key, e.target.value)} style={{ ...fieldStyle(), minWidth: 0 }} />
                      {flagErrors[key] ? <span style={{ color: c.failed }}>{flagErrors[key]}</span> : null}
                    </label>
                  ))}
                  <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary }}>
                    {t("nodeMcp.flags.permissionMode")}
                    <select data-testid="node-mcp-flag-permissionMode" value={draft.flags.permissionMode} onChange={(e) => setFlag("permissionMode", e.target.value as SafeFlagsDraft["permissionMode"])} style={{ ...fieldStyle(), minWidth: 0 }}>
                      <option value="">{t("nodeMcp.flags.default")}</option>
                      {SAFE_PERMISSION_MODES.map((m) => (
                        <option key={m} value={m}>
                          {m}
                        </option>
                      ))}
                    </select>
                  </label>
                </div>
                <div role="radiogroup" aria-label={t("nodeMcp.flags.skipGit")} style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center", fontSize: 12.5 }}>
                  <span style={{ color: c.textSecondary }}>{t("nodeMcp.flags.skipGit")}</span>
                  {(
                    [
                      ["unset", "nodeMcp.flags.default"],
                      ["true", "nodeMcp.flags.on"],
                      ["false", "nodeMcp.flags.off"],
                    ] as const
                  ).map(([value, key]) => (
                    <PillButton key={value} label={t(key)} active={draft.flags.skipGitRepoCheck === value} testId={`node-mcp-flag-skip-${value}`} onPress={() => setFlag("skipGitRepoCheck", value)} />
                  ))}
                </div>
                <div style={{ fontSize: 12, color: c.textMuted }}>{t("nodeMcp.flags.note")}</div>
              </EditBlock>
            </>
          ) : remoteReason ? (
            <Notice text={remoteReason} testId="node-mcp-remote-reason" />
          ) : null}
        </div>
      )}

      {draft && !plan?.ok ? (
        <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
          <PillButton primary label={t("nodeMcp.save")} testId="node-mcp-save" onPress={() => setPlan(buildNodeMcpEditPlan(current, draft, { remote: access.remote }))} />
          <PillButton label={t("nodeMcp.cancel")} testId="node-mcp-cancel" onPress={() => (setDraft(null), setPlan(null))} />
          <PillButton label={t("nodeMcp.refresh")} testId="node-mcp-refresh" onPress={() => void reread()} />
        </div>
      ) : null}
      {plan && !plan.ok ? <Notice tone="error" text={plan.error} testId="node-mcp-plan-error" /> : null}
      {plan && plan.ok ? (
        <div data-testid="node-mcp-confirm" style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: "10px 12px", display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
          {plan.steps.length === 0 ? (
            <div>{t("nodeMcp.noChanges")}</div>
          ) : (
            <>
              <div style={{ fontWeight: 600 }}>{t("nodeMcp.confirm")}</div>
              <ul style={{ margin: 0, paddingLeft: 18 }}>
                {plan.changes.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
              {plan.warnings.map((w) => (
                <div key={w} data-testid="node-mcp-confirm-warning" style={{ color: c.blocked, fontSize: 12.5 }}>
                  {w}
                </div>
              ))}
            </>
          )}
          <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
            {plan.steps.length > 0 ? <PillButton primary label={saving ? t("nodeMcp.saving") : t("nodeMcp.confirmGo")} disabled={saving} testId="node-mcp-confirm-go" onPress={() => void save()} /> : null}
            <PillButton label={t("nodeMcp.back")} disabled={saving} testId="node-mcp-back" onPress={() => setPlan(null)} />
          </div>
        </div>
      ) : null}
      {result ? <Notice tone={result.ok ? "muted" : "error"} text={result.text} testId="node-mcp-result" /> : null}
      <div data-testid="node-mcp-footer" style={{ fontSize: 12, color: c.textMuted }}>
        {view.footer}
      </div>
    </section>
  );
}
