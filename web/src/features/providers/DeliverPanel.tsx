// Delivering one provider to online daemons: pick the servers (searchable,
// all at once), review revision, models and targets, then bind it on each
// chosen daemon and show each one's outcome.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { bindHubProviderConfig } from "#/hub/providers/bind";
import type { HubProvider } from "#/hub/providers/records";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminButton, AdminMuted, AdminNotice } from "#/ui/adminPanel";
import { onlineDaemons, searchDaemons, type DaemonTarget } from "./delivery";
import { TargetPicker } from "./TargetPicker";
import "./texts";

type Targets = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; daemons: DaemonTarget[] };

export function DeliverPanel({ cfg, provider: p, onDelivered }: { cfg: HubConfig; provider: HubProvider; onDelivered(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [targets, setTargets] = useState<Targets>({ kind: "loading" });
  const [query, setQuery] = useState("");
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [reviewing, setReviewing] = useState(false);
  const [outcomes, setOutcomes] = useState<Record<string, "running" | "done" | "failed">>({});

  useEffect(() => {
    let live = true;
    void fetchHostSupervisors(cfg).then((r) => live && setTargets(r.ok ? { kind: "ready", daemons: onlineDaemons(r.daemons) } : { kind: "failed" }));
    return () => {
      live = false;
    };
  }, [cfg]);

  if (targets.kind === "loading") return <AdminMuted>{t("providers.deliver.loading")}</AdminMuted>;
  if (targets.kind === "failed") return <AdminNotice tone="error">{t("providers.deliver.readFailed")}</AdminNotice>;
  const all = targets.daemons;
  if (all.length === 0) return <AdminMuted testId="provider-deliver-none">{t("providers.deliver.none")}</AdminMuted>;
  const shown = searchDaemons(all, query);
  const chosen = all.filter((d) => ticked.has(d.id));

  const deliver = async () => {
    setOutcomes(Object.fromEntries(chosen.map((d) => [d.id, "running"])));
    // One daemon at a time: each bind reads that daemon's snapshot revision first.
    for (const d of chosen) {
      const ok = await bindHubProviderConfig(cfg, p, d.id);
      setOutcomes((o) => ({ ...o, [d.id]: ok ? "done" : "failed" }));
    }
    onDelivered();
  };

  if (reviewing) {
    return (
      <div data-testid="provider-deliver-review" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
        <div style={{ fontWeight: 600 }}>{t("providers.deliver.review")}</div>
        <div>{t("providers.deliver.revision", { revision: p.revision })}</div>
        <div>{t("providers.deliver.models", { models: p.models.join(", ") })}</div>
        <div>{t("providers.deliver.targets", { count: chosen.length })}</div>
        {chosen.map((d) => (
          <div key={d.id} data-testid="provider-deliver-target" style={{ display: "flex", gap: 8, paddingLeft: 8 }}>
            <span style={{ fontWeight: 600 }}>{d.name}</span>
            <span style={{ color: c.textMuted }}>{d.hostname}</span>
            <span data-testid="provider-deliver-outcome">{outcomes[d.id] === "running" ? t("providers.deliver.running") : outcomes[d.id] === "done" ? t("providers.deliver.done") : outcomes[d.id] === "failed" ? t("providers.deliver.failed") : ""}</span>
          </div>
        ))}
        <AdminNotice tone="warn">{t("providers.deliver.warn")}</AdminNotice>
        <div style={{ display: "flex", gap: 8 }}>
          <AdminButton disabled={Object.keys(outcomes).length > 0} onPress={() => setReviewing(false)}>
            {t("providers.deliver.back")}
          </AdminButton>
          <AdminButton tone="primary" testId="provider-deliver-confirm" disabled={Object.keys(outcomes).length > 0} onPress={() => void deliver()}>
            {t("providers.deliver.confirm")}
          </AdminButton>
        </div>
      </div>
    );
  }

  return (
    <div data-testid="provider-deliver" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
      <TargetPicker
        idPrefix="provider-deliver"
        rowTestId="provider-deliver-daemon"
        rowAttr="daemon"
        placeholder={t("providers.deliver.search")}
        query={query}
        onQuery={setQuery}
        all={all}
        shown={shown}
        ticked={ticked}
        onTicked={setTicked}
        row={(d) => (
          <>
            <span style={{ fontWeight: 600 }}>{d.name}</span>
            <span style={{ color: c.textMuted }}>{d.hostname}</span>
          </>
        )}
      />
      <div>
        <AdminButton tone="primary" testId="provider-deliver-next" disabled={chosen.length === 0} onPress={() => setReviewing(true)}>
          {t("providers.deliver.review")}
        </AdminButton>
      </div>
    </div>
  );
}
