// Which provider and model a daemon-run node uses. A node without a daemon
// offers the models it reported; one with a daemon is switched through it.
import { useState } from "react";
import { Button, Card, Notice } from "#/features/nodePage/ui";
import type { HubConfig } from "#/hub/config";
import type { HubNode } from "#/hub/nodes/cache";
import { fetchNodeConfig } from "#/hub/nodes/config";
import { updateNodeConfig } from "#/hub/nodeOps";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { redactSecrets } from "#/platform/redact";
import { codexModelChoices } from "./modelChoices";
import "./texts";

const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function ProviderCard({ cfg, nodeId, node, readOnly, hot, openOverview }: { cfg: HubConfig; nodeId: string; node: HubNode | null; readOnly: boolean; hot: boolean; openOverview?: () => void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [status, setStatus] = useState<{ tone: "success" | "error" | "info"; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const daemon = str(node?.lifecycle_daemon_node_id);
  const model = str(node?.model_effective) || str(node?.model);
  const provider = str(node?.model_provider) || str(node?.provider);
  const reported = codexModelChoices(node?.codex_models, model || undefined);

  const pick = async (next: string) => {
    setBusy(true);
    try {
      const config = await fetchNodeConfig(cfg, nodeId).catch(() => null);
      if (!config) return setStatus({ tone: "error", text: t("nodeModel.editor.noConfig") });
      const reply = await updateNodeConfig(cfg, { nodeId, baseRevision: config.config_revision, patch: { model: next } });
      if (reply.ok) setStatus({ tone: "success", text: t(hot ? "nodeModel.provider.hotDone" : "nodeModel.provider.restartDone", { model: next }) });
      else setStatus({ tone: "error", text: reply.conflict ? t("nodeModel.provider.conflict") : t("nodeModel.phase.failed", { message: redactSecrets(reply.error) }) });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Card title={t("nodeModel.provider.title")} testId="node-provider-card">
      <div data-testid="node-provider-current" style={{ fontSize: 12.5 }}>
        {t("nodeModel.provider.current", { provider: provider || t("nodeModel.provider.noProvider"), model: model || t("nodeModel.provider.noModel") })}
      </div>
      {daemon ? (
        <div style={{ fontSize: 12, lineHeight: 1.6, color: c.textSecondary }}>{t("nodeModel.provider.daemon", { id: daemon })}</div>
      ) : reported.length ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
          <span style={{ fontSize: 12, color: c.textSecondary }}>{t("nodeModel.provider.reported", { n: reported.length })}</span>
          <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
            {reported.map((m) => (
              <Button key={m} kind={m === model ? "primary" : "plain"} disabled={readOnly || busy || m === model} onClick={() => void pick(m)}>
                {m}
              </Button>
            ))}
          </div>
        </div>
      ) : (
        <>
          <Notice tone="info">{t("nodeModel.provider.noDaemon")}</Notice>
          {openOverview ? (
            <div>
              <Button onClick={openOverview}>{t("nodeModel.provider.toOverview")}</Button>
            </div>
          ) : null}
        </>
      )}
      {status ? <Notice tone={status.tone}>{status.text}</Notice> : null}
    </Card>
  );
}
