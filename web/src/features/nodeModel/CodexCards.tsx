// The Codex cards below the model editor: whether the node runs commands
// without asking, and how hard it thinks. Both are config writes confirmed
// by the node's read-back.
import { useEffect, useState } from "react";
import { Card, Notice } from "#/features/nodePage/ui";
import type { HubConfig } from "#/hub/config";
import { fetchNodeConfig, type NodeConfig } from "#/hub/nodes/config";
import { updateNodeConfig } from "#/hub/nodeOps";
import { defaultSleep } from "#/hub/opencodeV2Provider";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { redactSecrets } from "#/platform/redact";
import { CODEX_REASONING_EFFORTS, codexEffortLabel, codexEffortsForModel, normalizeCodexEffort, parseCodexModelEfforts } from "./codexEfforts";
import { ConfigPollRunner, RESTART_MAX_POLLS, RESTART_POLL_MS, RESTART_TIMEOUT_MS } from "./configPoll";
import { isNodeConfigWriteBlocked } from "./modelSwitch";
import { codexChangeStatus, effectiveModelOf, revisionOf } from "./readback";
import "./texts";

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);

// The flags a node created for automatic execution carries.
const AUTO_FLAGS = { approvalPolicy: "never", sandboxMode: "danger-full-access", skipGitRepoCheck: true } as const;
const ASK_FLAGS = { approvalPolicy: "on-request", sandboxMode: "read-only", skipGitRepoCheck: false } as const;

export const autoExecutionOn = (config: NodeConfig | null): boolean => {
  const flags = isObject(config?.flags) ? (config.flags as Doc) : {};
  return flags.approvalPolicy === AUTO_FLAGS.approvalPolicy && flags.sandboxMode === AUTO_FLAGS.sandboxMode;
};

function useNodeConfig(cfg: HubConfig, nodeId: string) {
  const [config, setConfig] = useState<NodeConfig | null>(null);
  useEffect(() => {
    let live = true;
    void fetchNodeConfig(cfg, nodeId)
      .then((c) => live && setConfig(c))
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [cfg, nodeId]);
  return [config, setConfig] as const;
}

const poller = (cfg: HubConfig, nodeId: string) => new ConfigPollRunner({ read: () => fetchNodeConfig(cfg, nodeId), sleep: defaultSleep, now: () => Date.now() });

export function CodexPermissionCard({ cfg, nodeId, readOnly, launcherManaged }: { cfg: HubConfig; nodeId: string; readOnly: boolean; launcherManaged: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [config, setConfig] = useNodeConfig(cfg, nodeId);
  const [status, setStatus] = useState<{ tone: "info" | "success" | "warning" | "error"; text: string } | null>(null);
  const on = autoExecutionOn(config);

  const toggle = async () => {
    if (!config || isNodeConfigWriteBlocked(nodeId)) return;
    const want = !on;
    setStatus({ tone: "info", text: t(want ? "nodeModel.codex.enabling" : "nodeModel.codex.disabling") });
    const reply = await updateNodeConfig(cfg, { nodeId, baseRevision: config.config_revision, patch: { flags: want ? { ...AUTO_FLAGS } : { ...ASK_FLAGS } } });
    if (!reply.ok) return setStatus({ tone: "error", text: reply.conflict ? t("nodeModel.phase.conflict") : t("nodeModel.phase.failed", { message: redactSecrets(reply.error) }) });
    const base = config.config_revision;
    const end = await poller(cfg, nodeId).run({
      delays: [],
      everyMs: RESTART_POLL_MS,
      maxReads: RESTART_MAX_POLLS,
      maxMs: RESTART_TIMEOUT_MS,
      judge: (r) => (r && revisionOf(r) > base && autoExecutionOn(r) === want ? "done" : "wait"),
      onRead: (_r, n) => setStatus({ tone: "info", text: t("nodeModel.codex.applying", { n }) }),
    });
    if (end.kind !== "aborted" && end.read) setConfig(end.read);
    setStatus(end.kind === "done" ? { tone: "success", text: t(want ? "nodeModel.codex.enabled" : "nodeModel.codex.disabled") } : { tone: "warning", text: t("nodeModel.codex.timeout") });
  };

  return (
    <Card title={t("nodeModel.codex.permTitle")} testId="node-codex-permission">
      <div style={{ fontSize: 12, lineHeight: 1.6, color: c.textSecondary }}>{t("nodeModel.codex.permExplain")}</div>
      {!launcherManaged ? (
        <Notice tone="warning">{t("nodeModel.codex.notManaged")}</Notice>
      ) : (
        <label style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 13 }}>
          <span style={{ flex: 1 }}>{t("nodeModel.codex.auto")}</span>
          <button
            type="button"
            role="switch"
            aria-checked={on}
            data-testid="node-codex-auto"
            disabled={readOnly || !config}
            onClick={() => void toggle()}
            style={{ padding: "4px 12px", borderRadius: 14, border: `1px solid ${on ? c.accent : c.border}`, background: on ? c.accent : "transparent", color: on ? "#fff" : c.text, fontFamily: "inherit", fontSize: 12.5, cursor: "pointer" }}
          >
            {t(on ? "nodeModel.codex.on" : "nodeModel.codex.off")}
          </button>
        </label>
      )}
      {status ? <Notice tone={status.tone}>{status.text}</Notice> : null}
    </Card>
  );
}

export function CodexReasoningCard({ cfg, nodeId, readOnly, hot }: { cfg: HubConfig; nodeId: string; readOnly: boolean; hot: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [config, setConfig] = useNodeConfig(cfg, nodeId);
  const [status, setStatus] = useState<{ tone: "info" | "success" | "warning" | "error"; text: string } | null>(null);
  const flags = isObject(config?.flags) ? (config.flags as Doc) : {};
  const current = normalizeCodexEffort(flags.modelReasoningEffort);
  const model = config ? effectiveModelOf(config) || String(config.model ?? "") : "";
  const choices = config ? codexEffortsForModel(parseCodexModelEfforts(config.codex_model_efforts), model, current) : [];

  const pick = async (effort: string) => {
    if (!config || isNodeConfigWriteBlocked(nodeId)) return;
    const label = codexEffortLabel(effort);
    setStatus({ tone: "info", text: effort === "persistent" ? t("nodeModel.codex.persistentOn") : t("nodeModel.codex.reasonSubmitting", { effort: label }) });
    const reply = await updateNodeConfig(cfg, { nodeId, baseRevision: config.config_revision, patch: { flags: { modelReasoningEffort: effort } } });
    if (!reply.ok) return setStatus({ tone: "error", text: reply.conflict ? t("nodeModel.effort.conflict") : t("nodeModel.effort.failed", { error: redactSecrets(reply.error) }) });
    const request = { nodeId, baseRevision: config.config_revision, updateId: typeof reply.update_id === "string" ? reply.update_id : null, effort, hot };
    const end = await poller(cfg, nodeId).run({
      delays: [],
      everyMs: RESTART_POLL_MS,
      maxReads: RESTART_MAX_POLLS,
      maxMs: RESTART_TIMEOUT_MS,
      judge: (r) => {
        const verdict = codexChangeStatus(request, r);
        return verdict.state === "confirmed" ? "done" : verdict.state === "rejected" ? "failed" : "wait";
      },
    });
    if (end.kind !== "aborted" && end.read) setConfig(end.read);
    if (end.kind === "done") setStatus({ tone: "success", text: effort === "persistent" ? t("nodeModel.codex.persistentDone") : t("nodeModel.codex.reasonDone", { effort: label }) });
    else if (end.kind === "failed") setStatus({ tone: "error", text: t("nodeModel.codex.reasonRejected") });
    else setStatus({ tone: "warning", text: t("nodeModel.codex.timeout") });
  };

  return (
    <Card title={t("nodeModel.codex.reasonTitle")} testId="node-codex-reasoning">
      <div style={{ fontSize: 12, lineHeight: 1.6, color: c.textSecondary }}>{t(hot ? "nodeModel.codex.reasonHot" : "nodeModel.codex.reasonRestart")}</div>
      <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
        {choices
          .filter((e) => (CODEX_REASONING_EFFORTS as readonly string[]).includes(e))
          .map((effort) => (
            <button
              key={effort}
              type="button"
              data-testid="node-codex-effort"
              data-effort={effort}
              disabled={readOnly || effort === current}
              onClick={() => void pick(effort)}
              style={{ padding: "4px 11px", borderRadius: 14, border: `1px solid ${effort === current ? c.accent : c.border}`, background: effort === current ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : "transparent", color: effort === current ? c.accent : c.text, fontFamily: "inherit", fontSize: 12.5, cursor: effort === current ? "default" : "pointer" }}
            >
              {effort === current ? t("nodeModel.effort.current", { label: codexEffortLabel(effort) }) : codexEffortLabel(effort)}
            </button>
          ))}
      </div>
      {status ? <Notice tone={status.tone}>{status.text}</Notice> : null}
    </Card>
  );
}
