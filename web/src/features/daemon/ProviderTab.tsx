// The provider tab of the daemon page: the daemon's own managed providers as
// it reads them back through the Hub, the OpenCode V2 nodes it hosts, its
// Codex inventory, and the forms that write its entries. Nothing is shown
// that the daemon did not confirm, and a write counts only once a read-back
// shows it.
import { useEffect, useRef, useState } from "react";
import { openExternal } from "#/features/chat/markdown/openExternal";
import { OpenCodeV2ProviderPanel } from "#/features/opencodeV2Provider/OpenCodeV2ProviderPanel";
import { fetchAuthMe } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { compareNodeVersion } from "#/hub/nodeVersion";
import { filterOpenCodeV2Nodes } from "#/hub/opencodeV2Provider";
import { managedProviderLogin } from "#/hub/providers/managed";
import { providerHttpWarning, providerWriteTransportAllowed } from "#/hub/providers/transport";
import { stoppableSleep } from "#/hub/timers";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { MONO_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice, PillButton } from "#/ui/sectionBits";
import { CollectApiKeyForm } from "./CollectApiKeyForm";
import { daemonIdOf, daemonState, managedRows } from "./daemonModel";
import { apiAddressIsHttp, apiKeyFormFrom, applyChoices, buildApiKeyWrite, buildApplyWrite, selectionApplied, type ApplySelection, buildChatGptWrite, CODEX_TUI, EMPTY_API_KEY_FORM, isNetworkAdmin, OPENAI_PROVIDER_ID, parseChatGptModelIds, type ApiKeyForm } from "./providerForms";
import { waitForLogin } from "./providerRunners";
import { hasCredential, snapshotCounts, type ManagedCredential, type ManagedProvider, type ManagedSnapshot } from "./providerSnapshot";
import { FormField, ProviderSection, ReceiptLine } from "./providerUi";
import { useManagedSnapshot } from "./useManagedSnapshot";
import { useProviderWrite } from "./useProviderWrite";
import "./providerTexts";

export const PROVIDER_VERIFIED_VERSIONS = { hub: "0.9.0-preview.121", cli: "2.3.0-preview.163", runtime: "2.5.0-preview.129" } as const;

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const timeText = (ms: number | null): string => (ms === null ? "—" : new Date(ms).toLocaleString("zh-CN", { hour12: false }));

export interface ProviderTabProps {
  cfg: HubConfig;
  alias: string;
  daemon: HostSupervisor | null;
  nodes: HubNode[] | null;
  sessions: HubSession[];
}

export function ProviderTab({ cfg, alias, daemon, nodes, sessions }: ProviderTabProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const daemonId = daemon ? daemonIdOf(daemon) : "";
  const { view, rescan, refresh, replace } = useManagedSnapshot(cfg, daemonId, daemonState(daemon) === "offline");
  const snapshot = view.kind === "ready" ? view.snapshot : null;
  const versionHint = view.kind === "unsupported" || view.kind === "timeout" || view.kind === "error" || (snapshot !== null && snapshot.inventory === null);
  const runtimeVersion = text(daemon?.runtime_version) || text(daemon?.agent_node_version);
  return (
    <section data-testid="daemon-providers" data-state={view.kind} style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 10, flexWrap: "wrap" }}>
        <h3 style={{ margin: 0, fontSize: 15, color: c.text }}>{t("daemon.provider.title")}</h3>
        <span data-testid="daemon-provider-daemon" style={{ fontSize: 12.5, color: c.textSecondary, fontFamily: MONO_FONT_FAMILY }}>{`${alias} · ${daemonId || "—"}`}</span>
        <div style={{ flex: 1 }} />
        {view.kind !== "noScope" && view.kind !== "offline" ? <PillButton label={t("daemon.provider.refresh")} onPress={refresh} disabled={view.kind === "loading"} testId="daemon-provider-refresh" /> : null}
      </div>
      <Notice text={t("daemon.provider.source")} />
      {providerHttpWarning(cfg.serverUrl) ? <Notice text={t("daemon.provider.httpHub")} testId="daemon-provider-http" /> : null}
      {rescan === "unconfirmed" ? <Notice text={t("daemon.provider.rescanUnconfirmed")} testId="daemon-provider-rescan" /> : null}
      {view.kind !== "ready" ? <Notice text={t(`daemon.provider.state.${view.kind}`)} tone={view.kind === "loading" ? "muted" : "error"} testId="daemon-provider-state" /> : null}
      {versionHint ? (
        <div data-testid="daemon-provider-versions" style={{ display: "flex", flexDirection: "column", gap: 2 }}>
          <Notice text={t("daemon.provider.verified", PROVIDER_VERIFIED_VERSIONS)} />
          <Notice text={t(view.kind === "unsupported" ? "daemon.provider.verifiedUnsupported" : "daemon.provider.verifiedOther")} />
        </div>
      ) : null}
      {view.kind === "ready" ? (
        <>
          <div data-testid="daemon-provider-summary" style={{ display: "flex", flexDirection: "column", gap: 2, fontSize: 13, color: c.text }}>
            <span>{t("daemon.provider.summary", snapshotCounts(view.snapshot))}</span>
            <span data-testid="daemon-provider-revision" style={{ color: c.textSecondary, fontSize: 12.5 }}>{t("daemon.provider.revision", { revision: view.snapshot.revision, time: timeText(view.receivedAt) })}</span>
            <span style={{ color: c.textSecondary, fontSize: 12.5 }}>{t("daemon.provider.runtimeVersion", { runtime: runtimeVersion || t("daemon.provider.unreported") })}</span>
          </div>
          <OpenCodeV2Nodes cfg={cfg} daemonId={daemonId} nodes={nodes ?? []} sessions={sessions} />
          <CodexInventory snapshot={view.snapshot} />
          <CollectApiKeyForm cfg={cfg} daemonId={daemonId} snapshot={view.snapshot} onDone={(r) => (r.kind === "saved" ? replace(r.snapshot) : undefined)} />
          <ApplySelectionForm cfg={cfg} daemonId={daemonId} snapshot={view.snapshot} onSaved={replace} />
          <ChatGptAccounts cfg={cfg} daemonId={daemonId} snapshot={view.snapshot} onSaved={replace} />
          <ApiKeyFormCard cfg={cfg} daemonId={daemonId} snapshot={view.snapshot} onSaved={replace} />
        </>
      ) : null}
    </section>
  );
}

function OpenCodeV2Nodes({ cfg, daemonId, nodes, sessions }: { cfg: HubConfig; daemonId: string; nodes: HubNode[]; sessions: HubSession[] }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState("");
  const rows = filterOpenCodeV2Nodes(nodes, daemonId);
  // The same state words as the managed-node list.
  const states = new Map(managedRows(daemonId, nodes, sessions, true).map((r) => [r.nodeId, r.statusText]));
  return (
    <ProviderSection title={t("daemon.provider.v2.title")} testId="daemon-provider-v2">
      {rows.length === 0 ? <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("daemon.provider.v2.none")}</span> : null}
      {rows.map((node) => {
        const id = text(node.node_id);
        const session = sessions.find((s) => text(s.node_id) === id);
        const version = text(session?.version) || text(session?.agent_node_version) || text(node.version);
        const tooOld = compareNodeVersion(version, PROVIDER_VERIFIED_VERSIONS.runtime) === -1;
        const model = text(session?.model) || text(node.model);
        return (
          <div key={id} data-testid="daemon-provider-v2-row" data-node={id} style={{ display: "flex", flexDirection: "column", gap: 8, borderTop: `1px solid ${c.border}`, paddingTop: 8 }}>
            <div style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap", fontSize: 13 }}>
              <strong style={{ color: c.text }}>{text(node.alias) || id}</strong>
              <span style={{ color: c.textSecondary }}>{states.get(id) ?? "—"}</span>
              <span style={{ color: c.textSecondary, fontFamily: MONO_FONT_FAMILY }}>{version || "—"}</span>
              <span style={{ color: c.textSecondary, fontFamily: MONO_FONT_FAMILY }}>{model || "—"}</span>
              {tooOld ? <Badge text={t("daemon.provider.v2.tooOld")} tone="warn" /> : null}
              <div style={{ flex: 1 }} />
              <PillButton label={open === id ? t("daemon.provider.v2.collapse") : t("daemon.provider.v2.manage")} onPress={() => setOpen(open === id ? "" : id)} testId="daemon-provider-v2-toggle" />
            </div>
            {open === id ? <OpenCodeV2ProviderPanel cfg={cfg} nodeId={id} readOnly={false} /> : null}
          </div>
        );
      })}
    </ProviderSection>
  );
}

function CodexInventory({ snapshot }: { snapshot: ManagedSnapshot }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const inv = snapshot.inventory;
  const disc = snapshot.discovery;
  const line = { fontSize: 12.5, color: c.textSecondary } as const;
  return (
    <ProviderSection title={t("daemon.provider.inventory.title")} testId="daemon-provider-inventory">
      {inv === null ? <span style={line}>{t("daemon.provider.inventory.missing")}</span> : null}
      {inv ? <span data-testid="daemon-provider-scanned" style={line}>{t("daemon.provider.inventory.scanned", { time: timeText(inv.scannedAt) })}</span> : null}
      {inv && inv.nodes.length === 0 ? <span style={line}>{t("daemon.provider.inventory.empty")}</span> : null}
      {inv?.nodes.map((n) => (
        <div key={n.nodeId || n.alias} data-testid="daemon-provider-inventory-row" style={{ display: "flex", gap: 10, flexWrap: "wrap", fontSize: 13, color: c.text }}>
          <strong>{n.alias}</strong>
          <span style={{ color: c.textSecondary }}>{t("daemon.provider.inventory.codex", { installation: t(`daemon.provider.inventory.${n.installation}`) })}</span>
          <span style={{ color: c.textSecondary, fontFamily: MONO_FONT_FAMILY }}>{n.version || "—"}</span>
        </div>
      ))}
      <h4 style={{ margin: "6px 0 0", fontSize: 13, color: c.text }}>{t("daemon.provider.discovery.title")}</h4>
      <span data-testid="daemon-provider-discovery" style={line}>
        {t(`daemon.provider.discovery.${disc.state}`)}
      </span>
      {disc.state === "observed" && disc.nodes.length === 0 ? <span style={line}>{t("daemon.provider.discovery.none")}</span> : null}
      {disc.nodes.map((n) => (
        <span key={n.alias} style={{ fontSize: 13, color: c.text }}>
          {n.alias}
        </span>
      ))}
    </ProviderSection>
  );
}

function Picker({ label, value, options, onChange, testId }: { label: string; value: string; options: Array<{ value: string; label: string }>; onChange(v: string): void; testId: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary, minWidth: 0 }}>
      {label}
      <select data-testid={testId} value={value} onChange={(e) => onChange(e.target.value)} style={{ padding: "6px 8px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontSize: 13 }}>
        <option value="">{t("daemon.provider.apply.pick")}</option>
        {options.map((o) => (
          <option key={o.value} value={o.value}>
            {o.label}
          </option>
        ))}
      </select>
    </label>
  );
}

const NO_SELECTION: ApplySelection = { nodeId: "", providerId: "", authId: "", model: "" };

function ApplySelectionForm({ cfg, daemonId, snapshot, onSaved }: { cfg: HubConfig; daemonId: string; snapshot: ManagedSnapshot; onSaved(s: ManagedSnapshot): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [sel, setSel] = useState<ApplySelection>(NO_SELECTION);
  const [confirming, setConfirming] = useState(false);
  const write = useProviderWrite(cfg, daemonId, onSaved);
  const choices = applyChoices(snapshot, sel);
  const request = buildApplyWrite(snapshot, sel);
  const run = async () => {
    setConfirming(false);
    if (!request) return;
    const asked = sel;
    const result = await write.run(snapshot, request, (next) => selectionApplied(next, asked), "apply");
    if (result?.kind === "saved") setSel(NO_SELECTION);
  };
  const receipt = write.receipt === "saved" ? t("daemon.provider.apply.saved") : write.receipt ? t(`daemon.provider.receipt.${write.receipt}`) : "";
  return (
    <ProviderSection title={t("daemon.provider.apply.title")} intro={t("daemon.provider.apply.intro")} testId="daemon-apply">
      {choices.nodes.length === 0 || choices.providers.length === 0 ? (
        <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("daemon.provider.apply.none")}</span>
      ) : (
        <>
          <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(180px, 1fr))", gap: 10 }}>
            <Picker label={t("daemon.provider.apply.node")} value={sel.nodeId} options={choices.nodes.map((n) => ({ value: n.nodeId, label: n.alias }))} onChange={(v) => setSel({ ...sel, nodeId: v })} testId="daemon-apply-node" />
            <Picker label={t("daemon.provider.apply.provider")} value={sel.providerId} options={choices.providers.map((p) => ({ value: p.id, label: p.label }))} onChange={(v) => setSel({ ...sel, providerId: v, authId: "", model: "" })} testId="daemon-apply-provider" />
            <Picker label={t("daemon.provider.apply.auth")} value={sel.authId} options={choices.credentials.map((x) => ({ value: x.id, label: x.id }))} onChange={(v) => setSel({ ...sel, authId: v, model: "" })} testId="daemon-apply-auth" />
            <Picker label={t("daemon.provider.apply.model")} value={sel.model} options={choices.models.map((m) => ({ value: m, label: m }))} onChange={(v) => setSel({ ...sel, model: v })} testId="daemon-apply-model" />
          </div>
          <div>
            <PillButton primary label={t("daemon.provider.apply.submit")} onPress={() => setConfirming(true)} disabled={!request || write.receipt === "pending"} testId="daemon-apply-submit" />
          </div>
        </>
      )}
      {confirming ? (
        <div role="dialog" data-testid="daemon-apply-confirm" style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.bg, padding: 12, display: "flex", flexDirection: "column", gap: 8 }}>
          <span style={{ fontSize: 13, lineHeight: 1.6, color: c.text }}>{t("daemon.provider.apply.confirm")}</span>
          <div style={{ display: "flex", gap: 8 }}>
            <PillButton primary label={t("daemon.provider.apply.confirmGo")} onPress={() => void run()} testId="daemon-apply-confirm-go" />
            <PillButton label={t("daemon.provider.cancel")} onPress={() => setConfirming(false)} />
          </div>
        </div>
      ) : null}
      {receipt ? <ReceiptLine text={receipt} tone={write.receipt === "saved" ? "ok" : write.receipt === "pending" ? "pending" : "error"} testId="daemon-apply-receipt" /> : null}
    </ProviderSection>
  );
}

function ChatGptAccounts({ cfg, daemonId, snapshot, onSaved }: { cfg: HubConfig; daemonId: string; snapshot: ManagedSnapshot; onSaved(s: ManagedSnapshot): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [admin, setAdmin] = useState<boolean | null>(null);
  const [login, setLogin] = useState<{ id: string; uri: string; code: string; done: boolean } | null>(null);
  const [note, setNote] = useState<"unsupported" | "unconfirmed" | "waiting" | null>(null);
  const [models, setModels] = useState("");
  const [modelsError, setModelsError] = useState("");
  const write = useProviderWrite(cfg, daemonId, onSaved);
  const alive = useRef<AbortController | null>(null);
  useEffect(() => {
    const ctl = new AbortController();
    alive.current = ctl;
    return () => ctl.abort();
  }, []);
  useEffect(() => {
    let live = true;
    fetchAuthMe(cfg).then(
      (me) => live && setAdmin(isNetworkAdmin(me.networks?.find((n) => n.network_id === cfg.networkId)?.member_role)),
      () => live && setAdmin(false),
    );
    return () => {
      live = false;
    };
  }, [cfg]);

  const start = async () => {
    const id = crypto.randomUUID();
    setNote(null);
    const r = await managedProviderLogin(cfg, daemonId, { login_id: id, runtime: CODEX_TUI }, alive.current!.signal);
    if (r.kind === "unsupported") return setNote("unsupported");
    const info = r.kind === "payload" && typeof r.value.login === "object" && r.value.login ? (r.value.login as Record<string, unknown>) : null;
    if (!info || text(info.login_id) !== id) return setNote("unconfirmed");
    setLogin({ id, uri: text(info.verification_uri), code: text(info.user_code), done: false });
  };
  const check = async () => {
    if (!login) return;
    const signal = alive.current!.signal;
    setNote("waiting");
    const outcome = await waitForLogin(
      {
        check: async (sig) => {
          const r = await managedProviderLogin(cfg, daemonId, { login_id: login.id, runtime: CODEX_TUI, check: true }, sig);
          const info = r.kind === "payload" && typeof r.value.login === "object" && r.value.login ? (r.value.login as Record<string, unknown>) : null;
          if (info && text(info.login_id) === login.id && info.status === "completed") return { kind: "completed" };
          return r.kind === "payload" ? { kind: "pending" } : { kind: "failed" };
        },
        sleep: (ms, sig) => stoppableSleep(ms, sig),
        now: () => Date.now(),
      },
      signal,
    );
    if (signal.aborted) return;
    if (outcome === "completed") {
      setNote(null);
      setLogin({ ...login, done: true });
    } else setNote("unconfirmed");
  };
  const save = async () => {
    if (!login?.done) return;
    const ids = parseChatGptModelIds(models);
    if (!ids.ok) return setModelsError(t(`daemon.provider.error.${ids.code}`));
    setModelsError("");
    const result = await write.run(snapshot, buildChatGptWrite(snapshot, login.id, ids.ids), (next) => hasCredential(next, OPENAI_PROVIDER_ID, login.id));
    if (result?.kind === "saved") setLogin(null);
  };

  return (
    <ProviderSection title={t("daemon.provider.chatgpt.title")} intro={t("daemon.provider.chatgpt.intro")} testId="daemon-chatgpt">
      {admin === false ? <span data-testid="daemon-chatgpt-admin" style={{ fontSize: 12.5, color: c.textSecondary }}>{t("daemon.provider.chatgpt.adminOnly")}</span> : null}
      {admin ? (
        <div style={{ display: "flex", gap: 8, flexWrap: "wrap", alignItems: "center" }}>
          <PillButton label={t("daemon.provider.chatgpt.start")} onPress={() => void start()} disabled={note === "waiting"} testId="daemon-chatgpt-start" />
          {login?.uri ? <PillButton label={t("daemon.provider.chatgpt.open")} onPress={() => void openExternal(login.uri)} testId="daemon-chatgpt-open" /> : null}
          {login && !login.done ? <PillButton label={t("daemon.provider.chatgpt.check")} onPress={() => void check()} disabled={note === "waiting"} testId="daemon-chatgpt-check" /> : null}
          {login?.code ? <span style={{ fontFamily: MONO_FONT_FAMILY, fontSize: 13, color: c.text }}>{t("daemon.provider.chatgpt.code", { code: login.code })}</span> : null}
        </div>
      ) : null}
      {note ? <ReceiptLine text={t(`daemon.provider.chatgpt.${note}`)} tone={note === "waiting" ? "pending" : "error"} testId="daemon-chatgpt-note" /> : null}
      {login?.done ? (
        <>
          <ReceiptLine text={t("daemon.provider.chatgpt.done")} tone="ok" testId="daemon-chatgpt-done" />
          <FormField label={t("daemon.provider.chatgpt.models")} value={models} onChange={setModels} testId="daemon-chatgpt-models" error={modelsError || undefined} />
          <div>
            <PillButton primary label={t("daemon.provider.chatgpt.save")} onPress={() => void save()} disabled={write.receipt === "pending"} testId="daemon-chatgpt-save" />
          </div>
        </>
      ) : null}
      {write.receipt ? <ReceiptLine text={t(`daemon.provider.receipt.${write.receipt}`)} tone={write.receipt === "saved" ? "ok" : write.receipt === "pending" ? "pending" : "error"} testId="daemon-chatgpt-receipt" /> : null}
    </ProviderSection>
  );
}

function ApiKeyFormCard({ cfg, daemonId, snapshot, onSaved }: { cfg: HubConfig; daemonId: string; snapshot: ManagedSnapshot; onSaved(s: ManagedSnapshot): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [form, setForm] = useState<ApiKeyForm>(EMPTY_API_KEY_FORM);
  const [toggle, setToggle] = useState<ManagedProvider | null>(null);
  const write = useProviderWrite(cfg, daemonId, onSaved);
  const toggleWrite = useProviderWrite(cfg, daemonId, onSaved);
  const built = buildApiKeyWrite(form, snapshot);
  const transportOk = providerWriteTransportAllowed(cfg.serverUrl);
  const set = (field: keyof ApiKeyForm) => (v: string) => setForm((f) => ({ ...f, [field]: v }));
  // A field's problem shows once something is typed there; the key's once
  // everything before it is valid, since it is checked last.
  const err = (field: keyof ApiKeyForm) => (!built.ok && built.field === field && (form[field] !== "" || field === "key") ? t(`daemon.provider.error.${built.code}`) : undefined);

  const save = () => {
    if (!built.ok || !transportOk) return;
    const provider = built.provider;
    // The typed key lives on only in the request just built.
    setForm((f) => ({ ...f, key: "" }));
    const cred = provider.credential as { id: string; baseUrl: string };
    void write.run(snapshot, provider, (next) =>
      next.providers.some((p) => p.id === provider.id && p.runtimes.some((r) => r.runtime === CODEX_TUI && r.credentials.some((x) => x.id === cred.id && x.present && x.baseUrl.replace(/\/+$/, "") === cred.baseUrl))),
    );
  };
  const runToggle = (p: ManagedProvider) => {
    setToggle(null);
    const enabled = !p.enabled;
    void toggleWrite.run(snapshot, { id: p.id, enabled }, (next) => next.providers.some((x) => x.id === p.id && x.enabled === enabled));
  };
  const edit = (p: ManagedProvider, cred: ManagedCredential) => setForm(apiKeyFormFrom(p, cred));

  return (
    <>
      <ProviderSection title={t("daemon.provider.apiKey.title")} intro={t("daemon.provider.apiKey.intro")} testId="daemon-apikey">
        <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(200px, 1fr))", gap: 10 }}>
          <FormField label={t("daemon.provider.apiKey.providerId")} value={form.providerId} onChange={set("providerId")} testId="daemon-apikey-provider" error={err("providerId")} />
          <FormField label={t("daemon.provider.apiKey.label")} value={form.label} onChange={set("label")} testId="daemon-apikey-label" error={err("label")} />
          <FormField label={t("daemon.provider.apiKey.authId")} value={form.authId} onChange={set("authId")} testId="daemon-apikey-auth" error={err("authId")} />
          <FormField label={t("daemon.provider.apiKey.baseUrl")} value={form.baseUrl} onChange={set("baseUrl")} testId="daemon-apikey-url" error={err("baseUrl")} />
          <FormField label={t("daemon.provider.apiKey.models")} value={form.models} onChange={set("models")} testId="daemon-apikey-models" error={err("models")} />
          <FormField label={t("daemon.provider.apiKey.key")} value={form.key} onChange={set("key")} testId="daemon-apikey-key" error={err("key")} secret />
        </div>
        {apiAddressIsHttp(form.baseUrl) ? <Notice text={t("daemon.provider.apiKey.httpApi")} testId="daemon-apikey-http" /> : null}
        {!transportOk ? <Notice text={t("daemon.provider.apiKey.badHub")} tone="error" testId="daemon-apikey-bad-hub" /> : null}
        <div>
          <PillButton primary label={t("daemon.provider.apiKey.save")} onPress={save} disabled={!built.ok || !transportOk || write.receipt === "pending"} testId="daemon-apikey-save" />
        </div>
        {write.receipt ? <ReceiptLine text={t(`daemon.provider.receipt.${write.receipt}`)} tone={write.receipt === "saved" ? "ok" : write.receipt === "pending" ? "pending" : "error"} testId="daemon-apikey-receipt" /> : null}
      </ProviderSection>
      <section data-testid="daemon-provider-list" style={{ display: "flex", flexDirection: "column", gap: 10 }}>
        {snapshot.providers.length === 0 ? <Notice text={t("daemon.provider.list.empty")} testId="daemon-provider-list-empty" /> : null}
        {toggleWrite.receipt ? <ReceiptLine text={t(`daemon.provider.receipt.${toggleWrite.receipt}`)} tone={toggleWrite.receipt === "saved" ? "ok" : toggleWrite.receipt === "pending" ? "pending" : "error"} testId="daemon-toggle-receipt" /> : null}
        {snapshot.providers.map((p) => (
          <div key={p.id} data-testid="daemon-provider-entry" data-provider={p.id} style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 14, display: "flex", flexDirection: "column", gap: 6 }}>
            <div style={{ display: "flex", gap: 10, alignItems: "center", flexWrap: "wrap" }}>
              <strong style={{ fontSize: 14, color: c.text }}>{p.label}</strong>
              <span style={{ fontSize: 12.5, color: c.textSecondary, fontFamily: MONO_FONT_FAMILY }}>{p.id}</span>
              <Badge text={t(p.enabled ? "daemon.provider.list.enabled" : "daemon.provider.list.disabled")} tone={p.enabled ? "accent" : "muted"} />
              <div style={{ flex: 1 }} />
              <PillButton label={t(p.enabled ? "daemon.provider.list.disable" : "daemon.provider.list.enable")} onPress={() => setToggle(p)} disabled={toggleWrite.receipt === "pending"} testId="daemon-provider-toggle" />
            </div>
            {toggle?.id === p.id ? (
              <div role="dialog" data-testid="daemon-provider-toggle-confirm" style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.bg, padding: 12, display: "flex", flexDirection: "column", gap: 8 }}>
                <span style={{ fontSize: 13, lineHeight: 1.6, color: c.text }}>{t("daemon.provider.list.toggleNote")}</span>
                <div style={{ display: "flex", gap: 8 }}>
                  <PillButton primary label={t(p.enabled ? "daemon.provider.list.confirmDisable" : "daemon.provider.list.confirmEnable")} onPress={() => runToggle(p)} testId="daemon-provider-toggle-go" />
                  <PillButton label={t("daemon.provider.cancel")} onPress={() => setToggle(null)} />
                </div>
              </div>
            ) : null}
            {p.runtimes.map((r) =>
              r.credentials.map((cred) => (
                <div key={`${r.runtime}:${cred.id}`} data-testid="daemon-provider-credential" data-auth={cred.id} style={{ display: "flex", flexDirection: "column", gap: 2, borderTop: `1px solid ${c.border}`, paddingTop: 6, fontSize: 12.5, color: c.textSecondary }}>
                  <span style={{ color: c.text, fontWeight: 600 }}>{`${r.runtime} · ${t(cred.kind === "api_key" ? "daemon.provider.list.apiKey" : "daemon.provider.list.chatgpt")} · ${cred.id}`}</span>
                  <span>{t(cred.kind === "api_key" ? "daemon.provider.list.keyStored" : "daemon.provider.list.loginUnverified")}</span>
                  {cred.baseUrl || p.baseUrl ? <span style={{ fontFamily: MONO_FONT_FAMILY }}>{cred.baseUrl || p.baseUrl}</span> : null}
                  <span style={{ fontFamily: MONO_FONT_FAMILY }}>{(cred.models.length ? cred.models : p.models).join(" · ") || "—"}</span>
                  <span>{t("daemon.provider.list.notApplied")}</span>
                  {cred.kind === "api_key" && r.runtime === CODEX_TUI ? (
                    <div>
                      <PillButton label={t("daemon.provider.list.edit")} onPress={() => edit(p, cred)} testId="daemon-provider-edit" />
                    </div>
                  ) : null}
                </div>
              )),
            )}
          </div>
        ))}
      </section>
    </>
  );
}
