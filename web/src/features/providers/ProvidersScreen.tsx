// "模型服务商": the network's shared provider configurations on the Hub,
// adding one (saved and tested from the Hub), where the node wizard would
// offer each, their bindings to daemons and nodes, and the Hub plugins.
// The typed key lives only in this form's state until the request is built.
import { lazy, Suspense, useEffect, useState, type ComponentType } from "react";
import type { DecisionSettingsPanelProps } from "#/features/decisions/DecisionSettingsPanel";
import { useDecisionSession } from "#/features/decisions/useDecisionPlugin";
import "#/i18n/tables/decisions";
import type { HubConfig } from "#/hub/config";
import { fetchHubHealthCapabilities } from "#/hub/identity";
import { EMPTY_HUB_PROVIDER, HUB_PROTOCOL_LABELS, HUB_PROVIDER_PROTOCOLS, type HubProvider, type HubProviderForm, type HubProviderProtocol } from "#/hub/providers/records";
import { readHubProviderBindings, syncHubProviderBindings, testHubProviderConfig, type BindingsOutcome, type SyncResult } from "#/hub/providers/rest";
import { buildHubProviderPendingSaveIntent, readHubProviderCatalog, readHubProviderCatalogInfo, reconcileUnconfirmedHubProviderSave, saveHubProviderConfig } from "#/hub/providers/save";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminCard, AdminField, AdminInput, AdminMuted, AdminNotice, AdminPage, fieldStyle } from "#/ui/adminPanel";
import { useAuthMe } from "#/hub/account/useAuthMe";
import { probeHubHealth, serverVersionOnce } from "#/features/server/overview/probe";
import { fetchHubSecrets } from "#/hub/secrets/vault";
import { canAdminister, canSaveShared, networkRole } from "./adminRole";
import { receiptKind, syncCounts, syncPlan } from "./syncPlan";
import { DeliverPanel } from "./DeliverPanel";
import { V2DeliverPanel } from "./V2DeliverPanel";
import { applicableHubProviders } from "#/hub/opencodeV2Provider";
import { deliverableToDaemons } from "./delivery";
import { decisionPluginEntry } from "./pluginState";
import { SubscriptionsCard } from "./subscriptions/SubscriptionsCard";
import { editForm, PROVIDER_PRESETS, providerFormProblems, providerFormWarnings, vaultKeyChoices, vaultReuseAllowed, withAddress, wizardOffers, type FormProblem } from "./providerForm";
import {
  closeSaveGate,
  onlyPrimaryStored,
  protocolPreview,
  protocolTestLine,
  reconcileLine,
  saveGated,
  saveGateKey,
  saveTestLine,
  secondaryProtocols,
  settleSaveGate,
  storedProbeTimedOut,
  type FlowLine,
} from "./saveFlow";
import "./texts";

// Loaded when first opened; a chunk that fails to load shows nothing.
const DecisionSettingsPanel = lazy<ComponentType<DecisionSettingsPanelProps>>(() => import("#/features/decisions/DecisionSettingsPanel").catch(() => ({ default: () => null })));

type Catalogue = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; providers: HubProvider[] };

export function ProvidersScreen({ cfg }: { cfg: HubConfig }) {
  const { t } = useTranslation();
  const [catalogue, setCatalogue] = useState<Catalogue>({ kind: "loading" });
  const [reload, setReload] = useState(0);
  // null: no editor; "new": a new configuration; else the id being edited.
  const [editor, setEditor] = useState<string | null>(null);
  const [capabilities, setCapabilities] = useState<string[] | null>(null);

  useEffect(() => {
    let live = true;
    void readHubProviderCatalogInfo(cfg).then((info) => {
      if (live) setCatalogue(info ? { kind: "ready", providers: info.providers } : { kind: "failed" });
    });
    return () => {
      live = false;
    };
  }, [cfg, reload]);

  useEffect(() => {
    let live = true;
    void fetchHubHealthCapabilities(cfg).then((caps) => live && setCapabilities(caps));
    return () => {
      live = false;
    };
  }, [cfg]);

  // The plugin row and record clearing follow the user's real standing in
  // the network; unknown until the who-am-I reply arrives.
  const me = useAuthMe(cfg);
  const role = me ? networkRole(me, cfg.networkId) : null;

  const providers = catalogue.kind === "ready" ? catalogue.providers : [];
  const decisions = useDecisionSession(cfg);
  const [decisionPanel, setDecisionPanel] = useState(false);
  // A Hub whose user stream names the plugin has it, whatever its health lists.
  const plugin = decisions?.admin ? ({ kind: "configurable", on: decisions.active !== null } as const) : decisionPluginEntry({ role, capabilities, enabled: null });

  return (
    <AdminPage
      testId="providers-screen"
      title={t("providers.title")}
      subtitle={t("providers.subtitle")}
      actions={
        <>
          <AdminButton testId="providers-refresh" onPress={() => setReload((n) => n + 1)}>
            {t("providers.refresh")}
          </AdminButton>
          <AdminButton tone="primary" testId="providers-add" disabled={catalogue.kind !== "ready"} onPress={() => setEditor("new")}>
            {t("providers.add")}
          </AdminButton>
        </>
      }
    >
      {editor !== null && catalogue.kind === "ready" ? (
        <ProviderEditor
          key={editor}
          cfg={cfg}
          existingIds={providers.map((p) => p.id)}
          initial={editor === "new" ? null : (providers.find((p) => p.id === editor) ?? null)}
          canSave={canSaveShared(me, cfg.networkId)}
          onEditExisting={(id) => setEditor(id)}
          onDone={() => {
            setReload((n) => n + 1);
          }}
          onClose={() => setEditor(null)}
        />
      ) : null}
      {catalogue.kind === "loading" ? <AdminMuted>{t("providers.loading")}</AdminMuted> : null}
      {catalogue.kind === "failed" ? <AdminNotice tone="error">{t("providers.readFailed")}</AdminNotice> : null}
      {catalogue.kind === "ready" && providers.length === 0 ? (
        <AdminCard>
          <AdminMuted testId="providers-none">{t("providers.none")}</AdminMuted>
        </AdminCard>
      ) : null}
      {providers.map((p) => (
        <ProviderCard key={`${p.id}:${p.revision}`} cfg={cfg} provider={p} canSync={canAdminister(role)} onEdit={() => setEditor(p.id)} />
      ))}
      {catalogue.kind === "ready" && providers.length > 0 ? (
        <AdminCard title={t("providers.runtime.title")} testId="providers-runtime-support">
          <AdminMuted>{t("providers.runtime.pending")}</AdminMuted>
        </AdminCard>
      ) : null}
      <SubscriptionsCard cfg={cfg} canDelete={canAdminister(role)} />
      {plugin.kind === "hidden" ? null : (
        <AdminCard title={t("providers.plugins.title")} testId="providers-plugins">
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <span style={{ fontSize: 13.5, fontWeight: 600 }}>{t("providers.plugins.decision")}</span>
            <AdminBadge tone="accent">{t("providers.plugins.experimental")}</AdminBadge>
            <span style={{ flex: 1 }} />
            <AdminBadge tone={plugin.kind === "unsupported" ? "plain" : plugin.on ? "ok" : "plain"}>
              {plugin.kind === "unsupported" ? t("providers.plugins.unsupported") : plugin.on ? t("providers.plugins.on") : t("providers.plugins.off")}
            </AdminBadge>
            {decisions?.admin ? (
              <AdminButton testId="providers-plugins-open" onPress={() => setDecisionPanel(true)}>
                {t("dec.panel.open")}
              </AdminButton>
            ) : null}
          </div>
          <AdminMuted>{t("providers.plugins.hint")}</AdminMuted>
        </AdminCard>
      )}
      {decisionPanel ? (
        <Suspense fallback={null}>
          <DecisionSettingsPanel cfg={cfg} onClose={() => setDecisionPanel(false)} />
        </Suspense>
      ) : null}
    </AdminPage>
  );
}

function verificationBadge(p: HubProvider, t: (k: string, v?: Record<string, string | number>) => string) {
  if (!p.enabled) return <AdminBadge>{t("providers.card.disabled")}</AdminBadge>;
  if (!p.credential_present) return <AdminBadge tone="warn">{t("providers.card.noKey")}</AdminBadge>;
  if (p.verification === "verified")
    return <AdminBadge tone="ok">{p.verification_latency_ms !== null ? t("providers.card.verifiedMs", { ms: Math.round(p.verification_latency_ms) }) : t("providers.card.verified")}</AdminBadge>;
  if (p.verification === "failed") return <AdminBadge tone="error">{t("providers.card.failed")}</AdminBadge>;
  return <AdminBadge>{t("providers.card.notChecked")}</AdminBadge>;
}

function ProviderCard({ cfg, provider: p, canSync, onEdit }: { cfg: HubConfig; provider: HubProvider; canSync: boolean; onEdit(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [bindings, setBindings] = useState<BindingsOutcome | null>(null);
  const [reread, setReread] = useState(0);
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [syncing, setSyncing] = useState(false);
  const [receipts, setReceipts] = useState<Map<string, SyncResult>>(new Map());
  const [syncLine, setSyncLine] = useState<{ tone: "ok" | "error"; text: string } | null>(null);
  const [delivering, setDelivering] = useState(false);
  const [deliveringV2, setDeliveringV2] = useState(false);
  useEffect(() => {
    let live = true;
    void readHubProviderBindings(cfg, p.id).then((r) => live && setBindings(r));
    return () => {
      live = false;
    };
  }, [cfg, p.id, reread]);
  const bound = bindings?.kind === "ok" ? bindings.data.bindings : [];
  const plan = syncPlan(bound, ticked);
  const runSync = async () => {
    setSyncing(true);
    setSyncLine(null);
    const r = await syncHubProviderBindings(cfg, p.id, { targetIds: plan.targetIds, force: plan.mode === "selected" });
    setSyncing(false);
    if (r.kind !== "ok") {
      setSyncLine({ tone: "error", text: t(r.kind === "forbidden" ? "providers.sync.forbidden" : r.kind === "disabled" ? "providers.sync.disabled" : "providers.sync.failed") });
      return;
    }
    setReceipts(new Map(r.data.results.map((x) => [x.targetId, x])));
    setSyncLine({ tone: "ok", text: t("providers.sync.summary", syncCounts(r.data.results)) });
    setTicked(new Set());
    setReread((n) => n + 1);
  };
  const receiptText = (x: SyncResult) => {
    const kind = receiptKind(x);
    return kind === "queued" ? t("providers.sync.queued") : kind === "succeeded" ? t("providers.sync.succeeded", { revision: p.revision }) : t("providers.sync.error", { error: x.error ?? x.status });
  };
  const protocols: HubProviderProtocol[] = [p.protocol, ...secondaryProtocols(p)];
  // Per-protocol tests run from this card; they count for this revision only.
  const [tests, setTests] = useState<Map<HubProviderProtocol, FlowLine>>(new Map());
  const [testing, setTesting] = useState<HubProviderProtocol | null>(null);
  const runTest = async (protocol: HubProviderProtocol) => {
    setTesting(protocol);
    const outcome = await testHubProviderConfig(cfg, p.id, null, protocol);
    setTests((m) => new Map(m).set(protocol, protocolTestLine(p, protocol, outcome)));
    setTesting(null);
  };
  const verifiedCount = protocols.filter((protocol) => {
    const line = tests.get(protocol);
    return line ? line.tone === "ok" : protocol === p.protocol && p.verification === "verified";
  }).length;
  const offers = wizardOffers(p);
  return (
    <AdminCard
      testId="provider-card"
      title={p.label}
      extra={
        <span style={{ display: "flex", gap: 6, alignItems: "center" }}>
          {verificationBadge(p, t)}
          <AdminButton testId="provider-edit" onPress={onEdit}>
            {t("providers.edit")}
          </AdminButton>
        </span>
      }
    >
      <div data-provider={p.id} style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
        <div style={{ color: c.textSecondary, display: "flex", gap: 10, flexWrap: "wrap" }}>
          <span style={{ fontFamily: "ui-monospace, monospace" }}>{p.id}</span>
          <span>{HUB_PROTOCOL_LABELS[p.protocol]}</span>
          <span style={{ wordBreak: "break-all" }}>{p.baseUrl}</span>
        </div>
        <div data-testid="provider-source" style={{ color: c.textSecondary }}>
          {t("providers.card.source", { revision: p.revision })}
          {verifiedCount === 0 ? t("providers.card.unverified") : ""} · {t("providers.card.verifiedCount", { count: verifiedCount, total: protocols.length })}
        </div>
        {storedProbeTimedOut(p) ? <AdminNotice tone="warn" testId="provider-stored-timeout">{t("providers.card.storedTimeout")}</AdminNotice> : null}
        {canSync && p.enabled ? (
          <div data-testid="provider-tests" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
            {protocols.map((protocol) => {
              const line = tests.get(protocol);
              return (
                <div key={protocol} data-protocol={protocol} style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
                  <AdminButton testId="provider-test" disabled={testing !== null} onPress={() => void runTest(protocol)}>
                    {testing === protocol ? t("providers.test.running") : `${t("providers.card.test")} · ${HUB_PROTOCOL_LABELS[protocol]}`}
                  </AdminButton>
                  {line ? <FlowNotice line={line} testId="provider-test-line" /> : null}
                </div>
              );
            })}
          </div>
        ) : null}
        <div>{t("providers.card.models", { models: p.models.join(", ") })}</div>
        <div style={{ color: c.textSecondary }}>{p.secret_key_ref ? t("providers.card.vaultKey", { name: p.secret_key_ref }) : p.credential_present ? t("providers.card.keyStored") : t("providers.card.noKey")}</div>
        <div data-testid="provider-offers" style={{ display: "flex", gap: 6, alignItems: "center", flexWrap: "wrap", borderTop: `1px solid ${c.border}`, paddingTop: 8 }}>
          <span style={{ fontSize: 12.5, color: c.textSecondary, marginRight: 4 }}>{t("providers.offer.title")}</span>
          {offers.map((o) => (
            <AdminBadge key={o.runtime} tone={o.ok ? "ok" : "plain"} testId={`provider-offer-${o.runtime}`}>
              {o.runtime} · {o.ok ? t("providers.offer.ok") : o.reason === "protocol" ? t("providers.offer.mismatch") : o.reason === "no_key" ? t("providers.card.noKey") : o.reason === "disabled" ? t("providers.card.disabled") : t("providers.offer.noModel")}
            </AdminBadge>
          ))}
        </div>
        <div data-testid="provider-protocol-preview" style={{ display: "flex", flexDirection: "column", gap: 3, borderTop: `1px solid ${c.border}`, paddingTop: 8, fontSize: 12.5 }}>
          <span style={{ color: c.textSecondary, fontWeight: 600 }}>{t("providers.preview.title")}</span>
          {protocolPreview(p).map((row) => (
            <span key={row.runtime} data-runtime={row.runtime}>
              <span style={{ fontFamily: "ui-monospace, monospace" }}>{row.runtime}</span> → {row.protocol ? HUB_PROTOCOL_LABELS[row.protocol] : t("providers.preview.none")}
            </span>
          ))}
          <AdminMuted>
            {t("providers.preview.hint")} {t("providers.preview.codexTui")}
          </AdminMuted>
        </div>
        <div data-testid="provider-bindings" style={{ fontSize: 12.5, color: c.textSecondary }}>
          {bindings === null ? "…" : bindingsLine(bindings, t)}
        </div>
        {bound.length > 0 ? (
          <div style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5 }}>
            {bound.map((b) => (
              <label key={b.target_id} data-testid="provider-binding" data-target={b.target_id} style={{ display: "flex", alignItems: "center", gap: 8 }}>
                {canSync ? (
                  <input
                    type="checkbox"
                    checked={ticked.has(b.target_id)}
                    onChange={(e) =>
                      setTicked((s) => {
                        const next = new Set(s);
                        if (e.target.checked) next.add(b.target_id);
                        else next.delete(b.target_id);
                        return next;
                      })
                    }
                  />
                ) : null}
                <span style={{ fontWeight: 600 }}>{b.alias}</span>
                <span style={{ color: c.textSecondary }}>
                  {b.applied_revision !== null ? t("providers.bind.applied", { applied: b.applied_revision, current: b.provider_revision ?? p.revision }) : t("providers.bind.pending", { current: b.provider_revision ?? p.revision })}
                </span>
                {receipts.has(b.target_id) ? <span data-testid="provider-binding-receipt">{receiptText(receipts.get(b.target_id)!)}</span> : null}
              </label>
            ))}
            {canSync ? (
              <div style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 4 }}>
                <AdminButton testId="provider-sync" disabled={syncing || plan.targetIds.length === 0 || !p.enabled} onPress={() => void runSync()}>
                  {syncing ? t("providers.sync.running") : t(plan.mode === "selected" ? "providers.sync.selected" : "providers.sync.outdated", { count: plan.targetIds.length })}
                </AdminButton>
                {!p.enabled ? <span style={{ color: c.textMuted }}>{t("providers.sync.disabled")}</span> : null}
              </div>
            ) : null}
            {syncLine ? (
              <AdminNotice tone={syncLine.tone} testId="provider-sync-line">
                {syncLine.text}
              </AdminNotice>
            ) : null}
          </div>
        ) : null}
        {canSync ? (
          <div style={{ display: "flex", flexDirection: "column", gap: 6, borderTop: `1px solid ${c.border}`, paddingTop: 8 }}>
            {deliverableToDaemons(p) ? (
              <div>
                <AdminButton testId="provider-deliver-open" onPress={() => setDelivering(!delivering)}>
                  {t("providers.deliver.open")}
                </AdminButton>
              </div>
            ) : (
              <AdminMuted>{t("providers.deliver.ineligible")}</AdminMuted>
            )}
            {delivering && deliverableToDaemons(p) ? <DeliverPanel cfg={cfg} provider={p} onDelivered={() => setReread((n) => n + 1)} /> : null}
            {applicableHubProviders([p]).length > 0 ? (
              <div>
                <AdminButton testId="provider-v2-open" onPress={() => setDeliveringV2(!deliveringV2)}>
                  {t("providers.v2.open")}
                </AdminButton>
              </div>
            ) : (
              <AdminMuted testId="provider-v2-ineligible">{t("providers.v2.ineligible")}</AdminMuted>
            )}
            {deliveringV2 && applicableHubProviders([p]).length > 0 ? <V2DeliverPanel cfg={cfg} provider={p} onDelivered={() => setReread((n) => n + 1)} /> : null}
          </div>
        ) : null}
      </div>
    </AdminCard>
  );
}

function bindingsLine(b: BindingsOutcome, t: (k: string, v?: Record<string, string | number>) => string): string {
  if (b.kind !== "ok") return t("providers.bind.unsupported");
  const list = b.data.bindings;
  if (list.length === 0) return t("providers.bind.none");
  const inSync = list.filter((x) => x.drift === "in_sync").length;
  const outdated = list.filter((x) => x.drift === "outdated").length;
  const disabled = list.filter((x) => x.drift === "disabled_upstream").length;
  return t("providers.bind.summary", { total: list.length, inSync, outdated }) + (disabled > 0 ? t("providers.bind.disabled", { disabled }) : "");
}

function FlowNotice({ line, testId }: { line: FlowLine; testId: string }) {
  return (
    <AdminNotice tone={line.tone === "ok" ? "ok" : line.tone === "warn" ? "warn" : "error"} testId={testId}>
      <span>{line.text}</span>
      {(line.details ?? []).map((d) => (
        <span key={d} style={{ display: "block", marginTop: 2 }}>
          {d}
        </span>
      ))}
    </AdminNotice>
  );
}

function ProviderEditor({
  cfg,
  existingIds,
  initial,
  canSave,
  onEditExisting,
  onDone,
  onClose,
}: {
  cfg: HubConfig;
  existingIds: string[];
  // The stored configuration being edited; null for a new one.
  initial: HubProvider | null;
  // Only the network owner saves; null while the role is unknown.
  canSave: boolean | null;
  onEditExisting(id: string): void;
  onDone(): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const editing = initial !== null;
  const [form, setForm] = useState<HubProviderForm>(initial ? editForm(initial) : { ...EMPTY_HUB_PROVIDER });
  const [preset, setPreset] = useState("");
  const [problems, setProblems] = useState<FormProblem[]>([]);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<FlowLine | null>(null);
  const [keyNote, setKeyNote] = useState(false);
  const gateKey = saveGateKey(cfg, form.id);
  const gated = form.id !== "" && saveGated(gateKey);

  useEffect(() => () => setForm((f) => ({ ...f, key: "" })), []);

  const [source, setSource] = useState<"new" | "vault">("new");
  const [hubVersion, setHubVersion] = useState<string | null | undefined>(undefined);
  const [vaultNames, setVaultNames] = useState<string[] | null | "failed">(null);
  const [keyQuery, setKeyQuery] = useState("");
  useEffect(() => {
    let live = true;
    void (async () => {
      const probed = await probeHubHealth(cfg);
      const version = probed?.version ?? (await serverVersionOnce(cfg)) ?? null;
      if (live) setHubVersion(version);
    })();
    return () => {
      live = false;
    };
  }, [cfg]);
  const reuseAllowed = vaultReuseAllowed(hubVersion);
  const chooseSource = (next: "new" | "vault") => {
    setSource(next);
    setKeyNote(false);
    setForm((f) => ({ ...f, key: "", secretKeyRef: undefined }));
    if (next === "vault" && vaultNames === null) {
      void fetchHubSecrets(cfg).then((r) => setVaultNames(r.ok ? r.keys.map((k) => k.key).filter((k): k is string => typeof k === "string") : "failed"));
    }
  };

  const pick = (id: string) => {
    setPreset(id);
    const p = PROVIDER_PRESETS.find((x) => x.id === id);
    if (!p) return;
    setForm((f) => ({ ...f, id: f.id || p.id, label: p.label, protocol: p.protocol, baseUrl: p.baseUrl, models: p.models, key: "" }));
    setLine({ tone: "ok", text: t("providers.prefilled", { name: p.label }) });
  };

  const reconcile = async (intent: NonNullable<ReturnType<typeof buildHubProviderPendingSaveIntent>>) => {
    setLine({ tone: "warn", text: t("providers.out.reconciling") });
    const catalogue = await readHubProviderCatalog(cfg);
    const result = reconcileUnconfirmedHubProviderSave(intent, catalogue);
    settleSaveGate(saveGateKey(cfg, intent.id), result);
    const found = catalogue?.find((p) => p.id === intent.id) ?? null;
    setLine(reconcileLine(result, found, intent.baseRevision === 0));
    if (result === "committed") onDone();
  };

  const save = async (mode: "save" | "save_and_test") => {
    if (canSave === false) return setLine({ tone: "error", text: t("providers.ownerOnly") });
    const found = providerFormProblems(form, existingIds, editing, initial !== null && form.baseUrl.trim() !== initial.baseUrl);
    setProblems(found);
    if (found.length > 0) return;
    if (gated) return setLine({ tone: "warn", text: t("providers.out.paused") });
    const intent = buildHubProviderPendingSaveIntent(form, mode);
    if (!intent) return setProblems([{ field: "id", text: t("providers.readFailed") }]);
    setBusy(true);
    setLine({ tone: "ok", text: t("providers.saving") });
    const sent = form;
    // The key leaves state as soon as the request is built.
    setForm((f) => ({ ...f, key: "" }));
    const saved = await saveHubProviderConfig(cfg, sent);
    if (!saved) {
      closeSaveGate(saveGateKey(cfg, intent.id));
      setLine({ tone: "warn", text: t("providers.out.paused") });
      await reconcile(intent);
      setBusy(false);
      return;
    }
    const primaryOnly = onlyPrimaryStored(sent, saved);
    let next: FlowLine;
    if (mode === "save" || !saved.enabled) {
      next = saveTestLine(saved, { kind: "skipped", why: mode === "save" ? "save_only" : "disabled" });
    } else {
      const outcome = await testHubProviderConfig(cfg, saved.id, null, saved.protocol);
      next = saveTestLine(saved, { kind: "ran", outcome });
    }
    if (primaryOnly) next = { tone: "warn", text: next.text, details: [t("providers.out.primaryOnly"), ...(next.details ?? [])] };
    setLine(next);
    // Further saves build on the revision the Hub now holds.
    setForm((f) => ({ ...f, revision: saved.revision }));
    setBusy(false);
    onDone();
  };

  const problem = (field: FormProblem["field"]) => problems.find((p) => p.field === field)?.text;
  const warnings = providerFormWarnings(form, cfg.serverUrl);
  return (
    <AdminCard testId="provider-editor" title={editing ? t("providers.edit") : t("providers.add")} extra={<AdminButton onPress={onClose}>{t("providers.cancel")}</AdminButton>}>
      {editing ? null : <AdminMuted>{t("providers.setup")}</AdminMuted>}
      {canSave === false ? (
        <AdminNotice tone="warn" testId="provider-owner-only">
          {t("providers.ownerOnly")}
        </AdminNotice>
      ) : null}
      <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(240px, 1fr))", gap: 12 }}>
        <AdminField label={t("providers.preset")}>
          <select data-testid="provider-preset" value={preset} disabled={editing} onChange={(e) => pick(e.target.value)} style={fieldStyle()}>
            <option value="">{t("providers.custom")}</option>
            {PROVIDER_PRESETS.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </select>
        </AdminField>
        <AdminField label={t("providers.protocol")}>
          <select
            data-testid="provider-protocol"
            value={form.protocol}
            onChange={(e) => {
              const protocol = e.target.value as HubProviderProtocol;
              const endpoints = { ...form.endpoints };
              delete endpoints[protocol];
              setForm({ ...form, protocol, endpoints });
            }}
            style={fieldStyle()}
          >
            {HUB_PROVIDER_PROTOCOLS.map((p) => (
              <option key={p} value={p}>
                {HUB_PROTOCOL_LABELS[p]}
              </option>
            ))}
          </select>
        </AdminField>
        <AdminField label={t("providers.id")} hint={problem("id")}>
          <AdminInput testId="provider-id" value={form.id} disabled={editing} spellCheck={false} onChange={(e) => setForm({ ...form, id: e.target.value.trim() })} />
          {!editing && existingIds.includes(form.id) && problem("id") ? (
            <span style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12 }}>
              <span>{t("providers.err.idTakenHint")}</span>
              <span>
                <AdminButton testId="provider-edit-existing" onPress={() => onEditExisting(form.id)}>
                  {t("providers.edit")}
                </AdminButton>
              </span>
            </span>
          ) : null}
        </AdminField>
        <AdminField label={t("providers.label")} hint={problem("label")}>
          <AdminInput testId="provider-label" value={form.label} onChange={(e) => setForm({ ...form, label: e.target.value })} />
        </AdminField>
        <AdminField label={t("providers.baseUrl", { protocol: HUB_PROTOCOL_LABELS[form.protocol] })} hint={problem("baseUrl") ?? (keyNote ? t("providers.keyAddressChanged") : undefined)}>
          <AdminInput
            testId="provider-base-url"
            value={form.baseUrl}
            spellCheck={false}
            onChange={(e) => {
              const next = withAddress(form, e.target.value);
              setForm(next.form);
              if (next.keyCleared || (initial !== null && e.target.value.trim() !== initial.baseUrl)) setKeyNote(true);
            }}
          />
        </AdminField>
        <AdminField label={t("providers.models")} hint={problem("models")}>
          <AdminInput testId="provider-models" value={form.models} spellCheck={false} onChange={(e) => setForm({ ...form, models: e.target.value })} />
        </AdminField>
        {source === "new" ? (
          <AdminField label={t("providers.key")} hint={problem("key") ?? (editing ? `${t("providers.keyHint")} ${t("providers.keyKeep")}` : t("providers.keyHint"))}>
            <AdminInput
              testId="provider-key"
              type="password"
              autoComplete="new-password"
              spellCheck={false}
              value={form.key}
              onChange={(e) => {
                setKeyNote(false);
                // A typed key replaces a chosen vault key; the two are never sent together.
                setForm({ ...form, key: e.target.value, secretKeyRef: undefined });
              }}
            />
          </AdminField>
        ) : null}
      </div>
      <div data-testid="provider-endpoints" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
        <span style={{ fontSize: 12.5, fontWeight: 560, color: theme.colors.textSecondary }}>{t("providers.endpoints.title")}</span>
        <AdminMuted>{t("providers.endpoints.hint")}</AdminMuted>
        <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(240px, 1fr))", gap: 12 }}>
          {HUB_PROVIDER_PROTOCOLS.filter((protocol) => protocol !== form.protocol).map((protocol) => (
            <AdminField key={protocol} label={t("providers.baseUrl", { protocol: HUB_PROTOCOL_LABELS[protocol] })}>
              <AdminInput
                testId={`provider-endpoint-${protocol}`}
                value={form.endpoints?.[protocol] ?? ""}
                placeholder={t("providers.endpoints.empty")}
                spellCheck={false}
                onChange={(e) => setForm({ ...form, endpoints: { ...form.endpoints, [protocol]: e.target.value } })}
              />
            </AdminField>
          ))}
        </div>
        {problem("endpoints") ? <AdminNotice tone="error">{problem("endpoints")}</AdminNotice> : null}
      </div>
      <label style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 13 }}>
        <input type="checkbox" data-testid="provider-enabled" checked={form.enabled} onChange={(e) => setForm({ ...form, enabled: e.target.checked })} />
        {t("providers.enabled")}
      </label>
      <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
        <AdminButton tone={source === "new" ? "primary" : "plain"} testId="provider-source-new" onPress={() => chooseSource("new")}>
          {t("providers.source.new")}
        </AdminButton>
        <AdminButton tone={source === "vault" ? "primary" : "plain"} testId="provider-source-vault" disabled={!reuseAllowed} onPress={() => chooseSource("vault")}>
          {t("providers.source.vault")}
        </AdminButton>
        {hubVersion !== undefined && !reuseAllowed ? <AdminMuted testId="provider-vault-old">{t("providers.vault.old")}</AdminMuted> : null}
      </div>
      {source === "vault" ? (
        <div data-testid="provider-vault-picker" style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
          <div style={{ fontWeight: 600 }}>{t("providers.vault.title")}</div>
          <AdminMuted>{t("providers.vault.hint")}</AdminMuted>
          {vaultNames === null ? <AdminMuted>{t("providers.vault.loading")}</AdminMuted> : null}
          {vaultNames === "failed" ? <AdminNotice tone="error">{t("providers.vault.readFailed")}</AdminNotice> : null}
          {Array.isArray(vaultNames) && vaultNames.length === 0 ? <AdminMuted testId="provider-vault-empty">{t("providers.vault.empty")}</AdminMuted> : null}
          {Array.isArray(vaultNames) && vaultNames.length > 0 ? (
            <>
              <div style={{ width: 260 }}>
                <AdminInput testId="provider-vault-search" placeholder={t("providers.vault.search")} value={keyQuery} onChange={(e) => setKeyQuery(e.target.value)} />
              </div>
              {vaultKeyChoices(vaultNames, keyQuery).map((choice) => (
                <label key={choice.name} data-testid="provider-vault-key" data-key={choice.name} style={{ display: "flex", alignItems: "center", gap: 8 }}>
                  <input
                    type="radio"
                    name="provider-vault-key"
                    checked={form.secretKeyRef === choice.name}
                    onChange={() => {
                      setKeyNote(false);
                      setForm((f) => ({ ...f, key: "", secretKeyRef: choice.name }));
                    }}
                  />
                  <span style={{ fontFamily: "ui-monospace, monospace" }}>{choice.name}</span>
                  {choice.similar ? <span style={{ fontSize: 12, color: theme.colors.blocked }}>{t("providers.vault.similar")}</span> : null}
                </label>
              ))}
              {problem("key") ? <AdminNotice tone="error">{problem("key")}</AdminNotice> : null}
            </>
          ) : null}
        </div>
      ) : null}
      {warnings.map((w) => (
        <AdminNotice key={w} tone="warn">
          {w}
        </AdminNotice>
      ))}
      <div style={{ display: "flex", gap: 8 }}>
        <AdminButton tone="primary" testId="provider-save-test" disabled={busy || gated || canSave === false} onPress={() => void save("save_and_test")}>
          {t("providers.saveTest")}
        </AdminButton>
        <AdminButton testId="provider-save" disabled={busy || gated || canSave === false} onPress={() => void save("save")}>
          {t("providers.saveOnly")}
        </AdminButton>
      </div>
      {line ? <FlowNotice line={line} testId="provider-result" /> : null}
    </AdminCard>
  );
}
