// Delivering one Hub provider to OpenCode V2 nodes: pick the nodes (with
// the version each reports), then write the provider's primary protocol and
// key to each through the node's own provider request, and show each node's
// receipt. A node that cannot take it (too old, refused) says so in its own
// receipt; nothing here restarts a node.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { applyHubProviderToOpenCodeV2 } from "#/hub/opencodeV2Provider";
import type { HubProvider } from "#/hub/providers/records";
import { fetchStatus } from "#/hub/status";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminButton, AdminMuted, AdminNotice, fieldStyle } from "#/ui/adminPanel";
import { onlineDaemons, searchDaemons, v2NodeTargets, v2Receipt, v2ReceiptCounts, type V2NodeTarget, type V2Receipt } from "./delivery";
import { TargetPicker } from "./TargetPicker";
import "./texts";

type Targets = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; nodes: V2NodeTarget[]; daemons: number | null };

// A few nodes at a time: each write is a long poll of up to a minute.
const PARALLEL = 3;

export function V2DeliverPanel({ cfg, provider: p, onDelivered }: { cfg: HubConfig; provider: HubProvider; onDelivered(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [targets, setTargets] = useState<Targets>({ kind: "loading" });
  const [query, setQuery] = useState("");
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [model, setModel] = useState(p.models[0] ?? "");
  const [receipts, setReceipts] = useState<Map<string, V2Receipt>>(new Map());
  const [running, setRunning] = useState(false);

  useEffect(() => {
    let live = true;
    void Promise.allSettled([fetchHubNodes(cfg), fetchStatus(cfg), fetchHostSupervisors(cfg)]).then(([nodes, status, daemons]) => {
      if (!live) return;
      if (nodes.status === "rejected" || !Array.isArray(nodes.value?.nodes)) return setTargets({ kind: "failed" });
      // Versions are extra: a failed status read leaves them unknown.
      const sessions = status.status === "fulfilled" && Array.isArray(status.value?.sessions) ? status.value.sessions : [];
      const hosts = daemons.status === "fulfilled" && daemons.value.ok ? onlineDaemons(daemons.value.daemons).length : null;
      setTargets({ kind: "ready", nodes: v2NodeTargets(nodes.value.nodes, sessions), daemons: hosts });
    });
    return () => {
      live = false;
    };
  }, [cfg]);

  if (targets.kind === "loading") return <AdminMuted>{t("providers.v2.loading")}</AdminMuted>;
  if (targets.kind === "failed") return <AdminNotice tone="error">{t("providers.v2.readFailed")}</AdminNotice>;
  const all = targets.nodes;
  const counts = (
    <div data-testid="provider-v2-counts" style={{ fontSize: 12.5, color: c.textSecondary, whiteSpace: "pre" }}>
      {t("providers.v2.counts", { hosts: targets.daemons ?? "—", nodes: all.length })}
    </div>
  );
  if (all.length === 0)
    return (
      <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
        {counts}
        <AdminMuted testId="provider-v2-none">{t("providers.v2.none")}</AdminMuted>
      </div>
    );
  const shown = searchDaemons(all, query);
  const chosen = all.filter((n) => ticked.has(n.id));
  const done = receipts.size > 0 && !running;
  const tally = v2ReceiptCounts(receipts.values());

  const deliver = async () => {
    setRunning(true);
    setReceipts(new Map(chosen.map((n) => [n.id, { state: "running" }])));
    const queue = [...chosen];
    const worker = async () => {
      for (let n = queue.shift(); n; n = queue.shift()) {
        const node = n;
        const r = await applyHubProviderToOpenCodeV2(cfg, node.id, { hubProviderId: p.id, ...(model ? { model } : {}) }).catch(() => ({ ok: false as const, error: "", code: "timeout" }));
        const receipt = v2Receipt(r, model);
        setReceipts((m) => new Map(m).set(node.id, receipt));
      }
    };
    await Promise.all(Array.from({ length: Math.min(PARALLEL, chosen.length) }, worker));
    setRunning(false);
    onDelivered();
  };

  const receiptText = (r: V2Receipt) =>
    r.state === "running" ? t("providers.deliver.running") : r.state === "done" ? t("providers.v2.done", { model: r.model }) : r.state === "unconfirmed" ? t("providers.v2.lost") : t("providers.v2.failed", { error: r.error });

  return (
    <div data-testid="provider-v2-deliver" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
      {counts}
      <TargetPicker
        idPrefix="provider-v2"
        rowTestId="provider-v2-node"
        rowAttr="node"
        placeholder={t("providers.v2.search")}
        query={query}
        onQuery={setQuery}
        all={all}
        shown={shown}
        ticked={ticked}
        onTicked={setTicked}
        disabled={running}
        row={(n) => (
          <>
            <span style={{ fontWeight: 600 }}>{n.name}</span>
            <span style={{ color: c.textMuted }}>{n.hostname}</span>
            <span data-testid="provider-v2-version" style={{ color: c.textSecondary }}>
              {n.version ? t("providers.v2.version", { version: n.version }) : t("providers.v2.noVersion")}
            </span>
            {!n.live ? <span style={{ color: c.textMuted }}>{t("providers.v2.offline")}</span> : null}
            {receipts.has(n.id) ? (
              <span data-testid="provider-v2-receipt" data-state={receipts.get(n.id)!.state} style={{ color: receipts.get(n.id)!.state === "failed" ? c.failed : c.text }}>
                {receiptText(receipts.get(n.id)!)}
              </span>
            ) : null}
          </>
        )}
      />
      <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
        {p.models.length > 1 ? (
          <select data-testid="provider-v2-model" aria-label={t("providers.v2.model")} value={model} disabled={running} onChange={(e) => setModel(e.target.value)} style={{ ...fieldStyle(), width: "auto" }}>
            {p.models.map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
        ) : null}
        <AdminButton tone="primary" testId="provider-v2-go" disabled={running || chosen.length === 0} onPress={() => void deliver()}>
          {t("providers.v2.go")}
        </AdminButton>
        <span style={{ color: c.textMuted, fontSize: 12.5 }}>{t("providers.v2.checkReceipts")}</span>
      </div>
      {done ? (
        <AdminNotice tone={tally.failed + tally.unconfirmed > 0 ? "warn" : "ok"} testId="provider-v2-summary">
          {t("providers.v2.summary", tally) + (tally.unconfirmed > 0 ? t("providers.v2.summaryUnconfirmed", tally) : "")}
        </AdminNotice>
      ) : null}
    </div>
  );
}
