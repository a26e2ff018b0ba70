// The providers an OpenCode V2 node keeps for itself: its connected
// accounts, connecting one (a typed key, a vault key or a browser sign-in),
// its custom providers, and a Hub provider applied to it. Every change is a
// request the Hub relays to the node; the lists are read back afterwards.
import { useCallback, useEffect, useRef, useState } from "react";
import { openExternal } from "#/features/chat/markdown/openExternal";
import { lifecycleResultText } from "#/features/daemon/daemonModel";
import { Button, Card, Notice, buttonStyle, inputStyle } from "#/features/nodePage/ui";
import type { HubConfig } from "#/hub/config";
import { runNodeLifecycleAction } from "#/hub/nodeOps";
import {
  activateOpenCodeV2Credential,
  applicableHubProviders,
  applyHubProviderToOpenCodeV2,
  buildConnectKeyPayload,
  completeOpenCodeV2OAuth,
  connectOpenCodeV2Key,
  deleteOpenCodeV2Credential,
  deleteOpenCodeV2CustomProvider,
  listOpenCodeV2Credentials,
  listOpenCodeV2CustomProviders,
  listOpenCodeV2Integrations,
  pollOpenCodeV2OAuthStatus,
  renameOpenCodeV2Credential,
  startOpenCodeV2OAuth,
  cancelOpenCodeV2OAuth,
  startOpenCodeV2Command,
  pollOpenCodeV2CommandStatus,
  cancelOpenCodeV2Command,
  defaultSleep,
  type ProviderCallResult,
} from "#/hub/opencodeV2Provider";
import type { HubProvider } from "#/hub/providers/records";
import { readHubProviderCatalog } from "#/hub/providers/save";
import { providerHttpWarning } from "#/hub/providers/transport";
import { fetchHubSecrets } from "#/hub/secrets/vault";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { authFlowFromAttempt, customFormFromReported, reportedNames, type CustomProviderFormState, credentialsByIntegration, degradedNote, filterAndSortIntegrations, formatCountdown, parseCredential, parseIntegration, validateAndBuildFormAnswer, type AuthFlow, type Credential, type Integration } from "./integrations";
import { AuthFlowPoller, type AuthFlowKind } from "./authFlow";
import { CustomProviderForm, type PanelAct } from "./CustomProviderForm";
import "./texts";

type Doc = Record<string, unknown>;
const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);
const str = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
type ShownFlow = AuthFlow & { kind: AuthFlowKind };

export interface OpenCodeV2ProviderPanelProps {
  cfg: HubConfig;
  nodeId: string;
  readOnly: boolean;
  // Called after a change the node's model may follow (a Hub provider applied).
  onNodeChanged?: () => void;
}

interface Lists {
  integrations: Integration[];
  credentials: Credential[];
  custom: Doc[];
  degraded: string | null;
}

const listOf = (r: ProviderCallResult, key: string): unknown[] => (r.ok && isObject(r.result) && Array.isArray(r.result[key]) ? r.result[key] : []);

export function OpenCodeV2ProviderPanel({ cfg, nodeId, readOnly, onNodeChanged }: OpenCodeV2ProviderPanelProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [lists, setLists] = useState<Lists | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [message, setMessage] = useState<{ tone: "success" | "error" | "info"; text: string } | null>(null);
  const [working, setWorking] = useState(false);
  const [editing, setEditing] = useState<CustomProviderFormState | null>(null);
  // After a change the node may keep running on what it loaded at start;
  // a restart is offered, and asked for once more before it is sent.
  const [restart, setRestart] = useState<"offered" | "confirm" | "sending" | null>(null);
  // The custom provider whose models are listed for deletion.
  const [modelsOpen, setModelsOpen] = useState("");
  const alive = useRef(new AbortController());

  const load = useCallback(async () => {
    const signal = alive.current.signal;
    const [integrations, credentials, custom] = await Promise.all([
      listOpenCodeV2Integrations(cfg, nodeId, { signal }),
      listOpenCodeV2Credentials(cfg, nodeId, { signal }),
      listOpenCodeV2CustomProviders(cfg, nodeId, { signal }),
    ]);
    if (signal.aborted) return;
    const failed = [integrations, credentials, custom].find((r) => !r.ok);
    if (failed && !failed.ok && !integrations.ok) {
      setLoadError(failed.error);
      return;
    }
    setLoadError(null);
    setLists({
      integrations: listOf(integrations, "integrations").map(parseIntegration).filter((i): i is Integration => i !== null),
      credentials: listOf(credentials, "credentials").map(parseCredential).filter((x): x is Credential => x !== null),
      custom: listOf(custom, "providers").filter(isObject),
      degraded: degradedNote(integrations.ok ? integrations.result : null) ?? degradedNote(credentials.ok ? credentials.result : null),
    });
  }, [cfg, nodeId]);

  useEffect(() => {
    alive.current = new AbortController();
    void load();
    return () => alive.current.abort();
  }, [load]);

  const act = async (work: () => Promise<ProviderCallResult>, done: (r: Extract<ProviderCallResult, { ok: true }>) => string, changes = true) => {
    setWorking(true);
    // The offer goes with the message of the change it follows.
    setRestart(null);
    setMessage({ tone: "info", text: t("opencodeV2Provider.panel.working") });
    try {
      const r = await work();
      if (alive.current.signal.aborted) return null;
      if (r.ok) {
        setMessage({ tone: "success", text: done(r) });
        if (changes && !readOnly) setRestart("offered");
        await load();
      } else if (!r.aborted) {
        setMessage({ tone: "error", text: r.error });
      }
      return r;
    } finally {
      setWorking(false);
    }
  };

  const groups = lists ? credentialsByIntegration(lists.credentials, lists.integrations) : [];

  const sendRestart = async () => {
    setRestart("sending");
    try {
      const reply = await runNodeLifecycleAction(cfg, "restart_node", { node_id: nodeId });
      if (alive.current.signal.aborted) return;
      const shown = lifecycleResultText("restart_node", reply as Record<string, unknown>);
      setMessage({ tone: shown.ok ? "success" : "error", text: shown.text });
      setRestart(shown.ok ? null : "offered");
    } catch {
      if (!alive.current.signal.aborted) {
        setMessage({ tone: "error", text: t("opencodeV2Provider.restart.failed") });
        setRestart("offered");
      }
    }
  };

  return (
    <Card
      title={t("opencodeV2Provider.panel.title")}
      testId="node-v2-providers"
      aside={
        <Button testId="node-v2-refresh" disabled={working} onClick={() => void load()}>
          {t("opencodeV2Provider.panel.refresh")}
        </Button>
      }
    >
      {!lists && !loadError ? <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("opencodeV2Provider.panel.loading")}</span> : null}
      {loadError ? <Notice tone="error" testId="node-v2-load-error">{loadError}</Notice> : null}
      {lists?.degraded ? <Notice tone="warning">{lists.degraded}</Notice> : null}
      {lists ? (
        <>
          <section data-testid="node-v2-credentials" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            <strong style={{ fontSize: 12.5, color: c.textSecondary }}>{t("opencodeV2Provider.panel.credentials")}</strong>
            {groups.length === 0 ? <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("opencodeV2Provider.panel.noCredentials")}</span> : null}
            {groups.map((g) => (
              <div key={g.integrationID} style={{ display: "flex", flexDirection: "column", gap: 4 }}>
                <span style={{ fontSize: 12, fontWeight: 600 }}>{g.integration?.name ?? g.integrationID}</span>
                {g.credentials.map((cred) => (
                  <CredentialRow key={cred.id} credential={cred} disabled={working || readOnly} act={act} cfg={cfg} nodeId={nodeId} />
                ))}
              </div>
            ))}
          </section>
          {!readOnly ? <ConnectForm cfg={cfg} nodeId={nodeId} integrations={lists.integrations} disabled={working} act={act} onSignedIn={() => void load()} /> : null}
          <section data-testid="node-v2-custom" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            <strong style={{ fontSize: 12.5, color: c.textSecondary }}>{t("opencodeV2Provider.panel.custom")}</strong>
            {lists.custom.length === 0 ? <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("opencodeV2Provider.panel.noCustom")}</span> : null}
            {lists.custom.map((p) => {
              const models = Array.isArray(p.models) ? p.models.map((m) => (isObject(m) ? str(m.modelID) : str(m))).filter(Boolean) : [];
              return (
                <div key={str(p.id)} data-testid="node-v2-custom-row" data-id={str(p.id)} style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: 8, fontSize: 12.5 }}>
                  <span style={{ fontWeight: 600 }}>{str(p.name) || str(p.id)}</span>
                  <code style={{ color: c.textMuted }}>{str(p.id)}</code>
                  {str(p.hubProviderId) ? <span style={{ fontSize: 11.5, color: c.accent }}>{t("opencodeV2Provider.panel.hubSource")}</span> : null}
                  <span data-testid="node-v2-custom-models" style={{ flex: 1, color: c.textSecondary }}>
                    {models.join(", ")}
                  </span>
                  {reportedNames(p.headers).length ? <span data-testid="node-v2-custom-shown-headers" style={{ fontSize: 11.5, color: c.textMuted }}>{t("opencodeV2Provider.custom.shownHeaders", { names: reportedNames(p.headers).join(", ") })}</span> : null}
                  {reportedNames(p.env).length ? <span data-testid="node-v2-custom-shown-env" style={{ fontSize: 11.5, color: c.textMuted }}>{t("opencodeV2Provider.custom.shownEnv", { names: reportedNames(p.env).join(", ") })}</span> : null}
                  {/* A provider the Hub delivered is changed on the Hub and delivered again. */}
                  {!readOnly && !str(p.hubProviderId) ? (
                    <Button testId="node-v2-custom-edit" disabled={working} onClick={() => setEditing(customFormFromReported(p))}>
                      {t("opencodeV2Provider.custom.edit")}
                    </Button>
                  ) : null}
                  {!readOnly ? (
                    <Button kind="danger" disabled={working} onClick={() => void act(() => deleteOpenCodeV2CustomProvider(cfg, nodeId, str(p.id)), () => t("opencodeV2Provider.custom.deleted", { id: str(p.id) }))}>
                      {t("opencodeV2Provider.panel.delete")}
                    </Button>
                  ) : null}
                  {/* One model goes on its own; a provider the Hub delivered is changed on the Hub. */}
                  {!readOnly && !str(p.hubProviderId) && models.length > 0 ? (
                    <Button testId="node-v2-custom-models-manage" disabled={working} onClick={() => setModelsOpen(modelsOpen === str(p.id) ? "" : str(p.id))}>
                      {t(modelsOpen === str(p.id) ? "opencodeV2Provider.custom.modelsDone" : "opencodeV2Provider.custom.deleteModels")}
                    </Button>
                  ) : null}
                  {modelsOpen === str(p.id) && !readOnly && !str(p.hubProviderId) ? (
                    <div data-testid="node-v2-custom-model-list" style={{ flexBasis: "100%", display: "flex", flexWrap: "wrap", gap: 6, paddingLeft: 8 }}>
                      {models.map((m) => (
                        <span key={m} data-testid="node-v2-custom-model" data-model={m} style={{ display: "inline-flex", alignItems: "center", gap: 4, padding: "2px 2px 2px 9px", borderRadius: 12, border: `1px solid ${c.border}`, color: c.textSecondary }}>
                          <code>{m}</code>
                          <button
                            type="button"
                            data-testid="node-v2-custom-model-delete"
                            aria-label={t("opencodeV2Provider.custom.deleteModel", { model: m })}
                            disabled={working}
                            onClick={() => void act(() => deleteOpenCodeV2CustomProvider(cfg, nodeId, str(p.id), m), () => t("opencodeV2Provider.custom.modelDeleted", { model: m }))}
                            style={{ ...buttonStyle("danger", working), padding: "2px 9px", fontSize: 12 }}
                          >
                            {t("opencodeV2Provider.panel.delete")}
                          </button>
                        </span>
                      ))}
                    </div>
                  ) : null}
                </div>
              );
            })}
          </section>
          {!readOnly ? (
            editing ? (
              <CustomProviderForm key={`edit:${editing.id}`} cfg={cfg} nodeId={nodeId} disabled={working} act={act} initial={editing} onClose={() => setEditing(null)} />
            ) : (
              <CustomProviderForm key="new" cfg={cfg} nodeId={nodeId} disabled={working} act={act} />
            )
          ) : null}
          {!readOnly ? <HubProviderApply cfg={cfg} nodeId={nodeId} disabled={working} act={act} onApplied={onNodeChanged} /> : null}
        </>
      ) : null}
      {message ? (
        <Notice tone={message.tone} testId="node-v2-message">
          {message.text}
        </Notice>
      ) : null}
      {restart ? (
        <div data-testid="node-v2-restart" data-state={restart} style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap", fontSize: 12.5, color: c.textSecondary }}>
          <span style={{ flex: 1, minWidth: 200 }}>{restart === "confirm" ? t("opencodeV2Provider.restart.confirm") : t("opencodeV2Provider.restart.note")}</span>
          {restart === "confirm" ? (
            <>
              <Button kind="primary" testId="node-v2-restart-go" onClick={() => void sendRestart()}>
                {t("opencodeV2Provider.restart.confirmGo")}
              </Button>
              <Button onClick={() => setRestart("offered")}>{t("opencodeV2Provider.panel.cancel")}</Button>
            </>
          ) : (
            <Button testId="node-v2-restart-ask" disabled={working || restart === "sending"} onClick={() => setRestart("confirm")}>
              {t("opencodeV2Provider.restart.button")}
            </Button>
          )}
        </div>
      ) : null}
    </Card>
  );
}

type Act = PanelAct;

// A field's frame: a label, or a group when it holds labelled choices itself.
function FieldBox({ group, style, children }: { group: boolean; style: React.CSSProperties; children: React.ReactNode }) {
  return group ? (
    <div role="group" style={style}>
      {children}
    </div>
  ) : (
    <label style={style}>{children}</label>
  );
}

function CredentialRow({ credential, disabled, act, cfg, nodeId }: { credential: Credential; disabled: boolean; act: Act; cfg: HubConfig; nodeId: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [renaming, setRenaming] = useState<string | null>(null);
  return (
    <div data-testid="node-v2-credential" data-id={credential.id} data-active={credential.active ? "1" : "0"} style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12.5, paddingLeft: 8 }}>
      {renaming === null ? (
        <span data-testid="node-v2-credential-label" style={{ flex: 1 }}>
          {credential.label}
          <span style={{ color: c.textMuted, marginLeft: 6 }}>{credential.methodType}</span>
          {credential.active ? <span style={{ color: c.running, marginLeft: 6 }}>{t("opencodeV2Provider.panel.active")}</span> : null}
        </span>
      ) : (
        <input data-testid="node-v2-credential-rename" value={renaming} onChange={(e) => setRenaming(e.target.value)} style={{ ...inputStyle(), flex: 1 }} />
      )}
      {renaming === null ? (
        <>
          {!credential.active ? (
            <Button disabled={disabled} testId="node-v2-credential-activate" onClick={() => void act(() => activateOpenCodeV2Credential(cfg, nodeId, credential.id), () => t("opencodeV2Provider.panel.active"))}>
              {t("opencodeV2Provider.panel.activate")}
            </Button>
          ) : null}
          <Button disabled={disabled} onClick={() => setRenaming(credential.label)}>
            {t("opencodeV2Provider.panel.rename")}
          </Button>
          <Button kind="danger" disabled={disabled} testId="node-v2-credential-delete" onClick={() => void act(() => deleteOpenCodeV2Credential(cfg, nodeId, credential.id), () => t("opencodeV2Provider.panel.delete"))}>
            {t("opencodeV2Provider.panel.delete")}
          </Button>
        </>
      ) : (
        <>
          <Button
            kind="primary"
            disabled={disabled || !renaming.trim()}
            onClick={() => {
              const label = renaming.trim();
              setRenaming(null);
              void act(() => renameOpenCodeV2Credential(cfg, nodeId, credential.id, label), () => label);
            }}
          >
            {t("opencodeV2Provider.panel.save")}
          </Button>
          <Button onClick={() => setRenaming(null)}>{t("opencodeV2Provider.panel.cancel")}</Button>
        </>
      )}
    </div>
  );
}

function ConnectForm({ cfg, nodeId, integrations, disabled, act, onSignedIn }: { cfg: HubConfig; nodeId: string; integrations: Integration[]; disabled: boolean; act: Act; onSignedIn(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [query, setQuery] = useState("");
  const [chosen, setChosen] = useState<Integration | null>(null);
  const [methodIndex, setMethodIndex] = useState(0);
  const [source, setSource] = useState<"manual" | "vault">("manual");
  // The typed key lives here only until the request is built.
  const [key, setKey] = useState("");
  const [vaultKey, setVaultKey] = useState("");
  const [vaultKeys, setVaultKeys] = useState<string[] | null>(null);
  const [values, setValues] = useState<Record<string, unknown>>({});
  const [label, setLabel] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [flow, setFlowState] = useState<ShownFlow | null>(null);
  // The poller starts from the flow as it was when it began.
  const flowRef = useRef<ShownFlow | null>(null);
  const signedIn = useRef(onSignedIn);
  useEffect(() => {
    signedIn.current = onSignedIn;
  });
  const setFlow = (next: ShownFlow | null) => {
    flowRef.current = next;
    setFlowState(next);
  };
  const [code, setCode] = useState("");
  const [now, setNow] = useState(() => Date.now());
  const matches = filterAndSortIntegrations(integrations, query).slice(0, 8);
  const method = chosen?.methods[methodIndex] ?? { type: "key" as const, label: "API Key", fields: [] };

  useEffect(() => {
    if (source !== "vault" || vaultKeys !== null) return;
    void fetchHubSecrets(cfg).then((r) => setVaultKeys(r.ok ? r.keys.map((k) => str(k.key)).filter(Boolean) : []));
  }, [source, vaultKeys, cfg]);

  // The sign-in page stays open in the browser (or the command runs on the
  // node) while the node is asked; leaving the form stops asking.
  const flowKind = flow?.kind;
  const flowAttempt = flow?.attemptID;
  const flowPending = flow?.state === "pending";
  useEffect(() => {
    if (!flowPending || !flowKind || !flowAttempt || !chosen) return;
    const tick = setInterval(() => setNow(Date.now()), 1000);
    const stop = new AbortController();
    const integrationID = chosen.id;
    const poller = new AuthFlowPoller({
      status: (attemptID) => (flowKind === "command" ? pollOpenCodeV2CommandStatus : pollOpenCodeV2OAuthStatus)(cfg, nodeId, { integrationID, attemptID }, { signal: stop.signal }),
      sleep: defaultSleep,
      now: () => Date.now(),
    });
    const current = flowRef.current;
    if (current) {
      void poller.run(current, (next) => !stop.signal.aborted && setFlow({ ...next, kind: flowKind }), stop.signal).then((last) => {
        // A sign-in finished on the node adds an account: read the lists again.
        if (!stop.signal.aborted && last.state === "completed") signedIn.current();
      });
    }
    return () => {
      stop.abort();
      clearInterval(tick);
    };
  }, [flowPending, flowKind, flowAttempt, cfg, nodeId, chosen]);

  const connect = async () => {
    setError(null);
    if (!chosen) return setError(t("opencodeV2Provider.pickProvider"));
    const answer = validateAndBuildFormAnswer(method.fields, values);
    if (!answer.ok) return setError(answer.error);
    if (method.type === "oauth" || method.type === "command") {
      const kind = method.type;
      const start = kind === "command" ? startOpenCodeV2Command : startOpenCodeV2OAuth;
      const r = await act(() => start(cfg, nodeId, { integrationID: chosen.id, ...(Object.keys(answer.answer).length ? { answer: answer.answer } : {}) }), () => t(kind === "command" ? "opencodeV2Provider.command.waiting" : "opencodeV2Provider.panel.oauthWaiting"), false);
      if (r?.ok) {
        const started = authFlowFromAttempt(r.result, Date.now());
        setFlow(started ? { ...started, kind } : null);
        if (started?.state === "pending" && started.url) void openExternal(started.url);
      }
      return;
    }
    const built = buildConnectKeyPayload({ integrationID: chosen.id, source, key, secretKeyRef: vaultKey, answer: answer.answer, label });
    // The input is emptied before the request leaves.
    setKey("");
    if (!built.ok) return setError(built.error);
    await act(() => connectOpenCodeV2Key(cfg, nodeId, built.payload), () => t("opencodeV2Provider.panel.connected", { name: chosen.name }));
    setLabel("");
  };

  const flowText = (f: ShownFlow): string => {
    const prefix = f.kind === "command" ? "opencodeV2Provider.command." : "opencodeV2Provider.panel.oauth";
    const key = { completed: "Done", cancelled: "Cancelled", expired: "Expired", failed: "Failed", pending: "Waiting" }[f.state];
    const name = f.kind === "command" ? key.charAt(0).toLowerCase() + key.slice(1) : key;
    return t(prefix + name, f.state === "failed" ? { error: f.error ?? "" } : undefined);
  };
  const cancelFlow = (f: ShownFlow & { state: "pending" }) => {
    const cancel = f.kind === "command" ? cancelOpenCodeV2Command : cancelOpenCodeV2OAuth;
    void cancel(cfg, nodeId, { integrationID: chosen?.id, attemptID: f.attemptID }).then((r) => {
      // Shown as cancelled only once the node says so (or has already ended it).
      if (!r.ok) return setError(r.error);
      const after = authFlowFromAttempt(r.result, Date.now());
      setFlow(after && after.state !== "pending" ? { ...after, kind: f.kind } : { state: "cancelled", attemptID: f.attemptID, kind: f.kind });
    });
  };

  return (
    <section data-testid="node-v2-connect" style={{ display: "flex", flexDirection: "column", gap: 8, borderTop: `1px solid ${c.border}`, paddingTop: 10 }}>
      <strong style={{ fontSize: 12.5, color: c.textSecondary }}>{t("opencodeV2Provider.panel.connect")}</strong>
      <input data-testid="node-v2-search" value={query} placeholder={t("opencodeV2Provider.panel.search")} onChange={(e) => setQuery(e.target.value)} style={inputStyle()} />
      <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
        {matches.map((i) => (
          <button
            key={i.id}
            type="button"
            data-testid="node-v2-integration"
            data-id={i.id}
            onClick={() => {
              setChosen(i);
              setMethodIndex(0);
              setValues({});
              setFlow(null);
            }}
            style={{ padding: "4px 11px", borderRadius: 14, border: `1px solid ${chosen?.id === i.id ? c.accent : c.border}`, background: chosen?.id === i.id ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : "transparent", color: chosen?.id === i.id ? c.accent : c.text, fontFamily: "inherit", fontSize: 12.5, cursor: "pointer" }}
          >
            {i.name}
          </button>
        ))}
      </div>
      {chosen ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
          {chosen.methods.length > 1 ? (
            <label style={{ display: "flex", gap: 8, alignItems: "center", fontSize: 12.5 }}>
              {t("opencodeV2Provider.panel.method")}
              <select data-testid="node-v2-method" value={methodIndex} onChange={(e) => setMethodIndex(Number(e.target.value))} style={{ ...inputStyle(), width: "auto" }}>
                {chosen.methods.map((m, i) => (
                  <option key={i} value={i}>
                    {m.label}
                  </option>
                ))}
              </select>
            </label>
          ) : null}
          {method.type === "key" ? (
            <>
              <div style={{ display: "flex", gap: 12, fontSize: 12.5 }}>
                <span>{t("opencodeV2Provider.panel.keySource")}</span>
                {(["manual", "vault"] as const).map((s) => (
                  <label key={s} style={{ display: "flex", gap: 4, alignItems: "center" }}>
                    <input type="radio" data-testid={`node-v2-source-${s}`} checked={source === s} onChange={() => setSource(s)} />
                    {t(s === "manual" ? "opencodeV2Provider.panel.manual" : "opencodeV2Provider.panel.vault")}
                  </label>
                ))}
              </div>
              {source === "manual" ? (
                <input data-testid="node-v2-key" type="password" autoComplete="off" value={key} placeholder="API Key" onChange={(e) => setKey(e.target.value)} style={inputStyle()} />
              ) : (
                <select data-testid="node-v2-vault-key" value={vaultKey} onChange={(e) => setVaultKey(e.target.value)} style={inputStyle()}>
                  <option value="">{vaultKeys && vaultKeys.length === 0 ? t("opencodeV2Provider.panel.vaultEmpty") : "—"}</option>
                  {(vaultKeys ?? []).map((k) => (
                    <option key={k} value={k}>
                      {k}
                    </option>
                  ))}
                </select>
              )}
              {source === "manual" && providerHttpWarning(cfg.serverUrl) ? <Notice tone="warning">{t("opencodeV2Provider.panel.httpWarning")}</Notice> : null}
            </>
          ) : null}
          {method.fields.map((f) => (
            <FieldBox key={f.name} group={f.type === "multiselect"} style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5 }}>
              {f.label}
              {f.type === "select" ? (
                <select data-testid={`node-v2-field-${f.name}`} value={String(values[f.name] ?? f.defaultValue ?? "")} onChange={(e) => setValues({ ...values, [f.name]: e.target.value })} style={inputStyle()}>
                  <option value="">—</option>
                  {f.options.map((o) => (
                    <option key={o} value={o}>
                      {o}
                    </option>
                  ))}
                </select>
              ) : f.type === "boolean" ? (
                <input type="checkbox" data-testid={`node-v2-field-${f.name}`} checked={(values[f.name] ?? f.defaultValue) === true} onChange={(e) => setValues({ ...values, [f.name]: e.target.checked })} />
              ) : f.type === "multiselect" && f.options.length > 0 ? (
                // The node names the choices; each is ticked on its own.
                <span data-testid={`node-v2-field-${f.name}`} style={{ display: "flex", flexWrap: "wrap", gap: 10 }}>
                  {f.options.map((o) => {
                    const given = values[f.name] ?? f.defaultValue;
                    const picked = Array.isArray(given) ? given.map(String) : typeof given === "string" ? given.split(",").map((x) => x.trim()).filter(Boolean) : [];
                    return (
                      <label key={o} style={{ display: "flex", gap: 4, alignItems: "center" }}>
                        <input type="checkbox" data-option={o} checked={picked.includes(o)} onChange={(e) => setValues({ ...values, [f.name]: e.target.checked ? [...picked, o] : picked.filter((x) => x !== o) })} />
                        {o}
                      </label>
                    );
                  })}
                </span>
              ) : (
                <input
                  data-testid={`node-v2-field-${f.name}`}
                  type={f.secret ? "password" : "text"}
                  autoComplete="off"
                  placeholder={f.placeholder}
                  value={String(values[f.name] ?? (f.secret ? "" : (f.defaultValue ?? "")))}
                  onChange={(e) => setValues({ ...values, [f.name]: e.target.value })}
                  style={inputStyle()}
                />
              )}
              {f.description ? <span style={{ fontSize: 11.5, color: c.textMuted }}>{f.description}</span> : null}
            </FieldBox>
          ))}
          {method.type === "key" ? <input data-testid="node-v2-label" value={label} placeholder={t("opencodeV2Provider.panel.label")} onChange={(e) => setLabel(e.target.value)} style={inputStyle()} /> : null}
          {flow ? (
            <div data-testid={`node-v2-${flow.kind}`} data-state={flow.state} style={{ display: "flex", flexDirection: "column", gap: 6, fontSize: 12.5 }}>
              <span data-testid={`node-v2-${flow.kind}-state`}>{flowText(flow)}</span>
              {flow.state === "pending" && flow.instructions ? (
                <pre data-testid={`node-v2-${flow.kind}-instructions`} style={{ margin: 0, padding: "6px 8px", borderRadius: 6, background: c.bg, whiteSpace: "pre-wrap", fontSize: 12, fontFamily: "inherit" }}>
                  {flow.instructions}
                </pre>
              ) : null}
              {flow.state === "pending" ? (
                <>
                  <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
                    {flow.url ? <Button onClick={() => void openExternal(flow.url as string)}>{t("opencodeV2Provider.panel.oauthOpen")}</Button> : null}
                    {flow.expiresAt !== null ? (
                      <span data-testid={`node-v2-${flow.kind}-countdown`} style={{ color: c.textSecondary }}>
                        {t("opencodeV2Provider.panel.oauthLeft", { time: formatCountdown(flow.expiresAt - now) })}
                      </span>
                    ) : null}
                    <Button kind="danger" testId={`node-v2-${flow.kind}-cancel`} onClick={() => cancelFlow(flow)}>
                      {t("opencodeV2Provider.panel.cancel")}
                    </Button>
                  </div>
                  {flow.kind === "oauth" && flow.needsCode ? (
                    <div style={{ display: "flex", gap: 8 }}>
                      <input data-testid="node-v2-oauth-code" autoComplete="off" value={code} placeholder={t("opencodeV2Provider.panel.oauthCode")} onChange={(e) => setCode(e.target.value)} style={{ ...inputStyle(), flex: 1 }} />
                      <Button
                        kind="primary"
                        disabled={disabled || !code.trim()}
                        onClick={() => {
                          const typed = code.trim();
                          setCode("");
                          void act(() => completeOpenCodeV2OAuth(cfg, nodeId, { integrationID: chosen.id, attemptID: flow.attemptID, code: typed }), () => t("opencodeV2Provider.panel.oauthDone")).then((r) => {
                            const after = r?.ok ? authFlowFromAttempt(r.result, Date.now()) : null;
                            if (after) setFlow({ ...after, kind: "oauth" });
                          });
                        }}
                      >
                        {t("opencodeV2Provider.panel.oauthSubmit")}
                      </Button>
                    </div>
                  ) : null}
                </>
              ) : null}
            </div>
          ) : null}
          {error ? (
            <div role="alert" data-testid="node-v2-connect-error" style={{ fontSize: 12, color: c.failed }}>
              {error}
            </div>
          ) : null}
          <div>
            <Button kind="primary" testId="node-v2-connect-go" disabled={disabled || (flow?.state === "pending")} onClick={() => void connect()}>
              {t("opencodeV2Provider.panel.connectGo")}
            </Button>
          </div>
        </div>
      ) : null}
    </section>
  );
}

function HubProviderApply({ cfg, nodeId, disabled, act, onApplied }: { cfg: HubConfig; nodeId: string; disabled: boolean; act: Act; onApplied?: () => void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [providers, setProviders] = useState<HubProvider[] | null>(null);
  const [chosen, setChosen] = useState("");
  const [model, setModel] = useState("");

  useEffect(() => {
    const controller = new AbortController();
    void readHubProviderCatalog(cfg, controller.signal).then((list) => {
      if (controller.signal.aborted) return;
      const usable = applicableHubProviders(list ?? []);
      setProviders(usable);
      if (usable[0]) {
        setChosen(usable[0].id);
        setModel(usable[0].models[0] ?? "");
      }
    });
    return () => controller.abort();
  }, [cfg]);

  const provider = providers?.find((p) => p.id === chosen) ?? null;
  if (providers === null) return null;
  return (
    <section data-testid="node-v2-hub" style={{ display: "flex", flexDirection: "column", gap: 8, borderTop: `1px solid ${c.border}`, paddingTop: 10 }}>
      <strong style={{ fontSize: 12.5, color: c.textSecondary }}>{t("opencodeV2Provider.panel.hub")}</strong>
      {providers.length === 0 ? (
        <span style={{ fontSize: 12.5, color: c.textMuted }}>{t("opencodeV2Provider.panel.hubNone")}</span>
      ) : (
        <div style={{ display: "flex", gap: 8, flexWrap: "wrap", alignItems: "center" }}>
          <select
            data-testid="node-v2-hub-provider"
            value={chosen}
            onChange={(e) => {
              setChosen(e.target.value);
              setModel(providers.find((p) => p.id === e.target.value)?.models[0] ?? "");
            }}
            style={{ ...inputStyle(), width: "auto", minWidth: 160 }}
          >
            {providers.map((p) => (
              <option key={p.id} value={p.id}>
                {p.label}
              </option>
            ))}
          </select>
          <select data-testid="node-v2-hub-model" aria-label={t("opencodeV2Provider.panel.hubModel")} value={model} onChange={(e) => setModel(e.target.value)} style={{ ...inputStyle(), width: "auto", minWidth: 140 }}>
            {(provider?.models ?? []).map((m) => (
              <option key={m} value={m}>
                {m}
              </option>
            ))}
          </select>
          <Button
            kind="primary"
            testId="node-v2-hub-apply"
            disabled={disabled || !provider}
            onClick={() =>
              provider &&
              void act(
                () => applyHubProviderToOpenCodeV2(cfg, nodeId, { hubProviderId: provider.id, ...(model ? { model } : {}) }),
                (r) => t("opencodeV2Provider.panel.hubApplied", { provider: provider.label, model: isObject(r.result) ? str(r.result.model) || model : model }),
              ).then((r) => {
                if (r?.ok) onApplied?.();
              })
            }
          >
            {t("opencodeV2Provider.panel.hubApply")}
          </Button>
        </div>
      )}
    </section>
  );
}
