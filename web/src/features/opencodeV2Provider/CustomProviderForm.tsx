// Adding a custom provider to an OpenCode V2 node: its address and protocol,
// an optional key, timeouts, request headers, environment variables and
// per-model token limits. Typed keys (the API key and every value marked as
// a secret) live in this form's state only and are cleared as soon as the
// request body is built, whatever the outcome.
import { useEffect, useState, type ReactNode } from "react";
import { Button, Notice, inputStyle } from "#/features/nodePage/ui";
import type { HubConfig } from "#/hub/config";
import { upsertOpenCodeV2CustomProvider, type ProviderCallResult } from "#/hub/opencodeV2Provider";
import { providerHttpWarning } from "#/hub/providers/transport";
import { fetchHubSecrets } from "#/hub/secrets/vault";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { CUSTOM_PROVIDER_PROTOCOLS, buildCustomProviderPayload, checkCustomBaseUrl, protocolOfPackage, splitVariants, type CustomProtocol, type CustomProviderFormState, type KeyValueRow, type ModelLimitsDraft } from "./integrations";
import "./texts";

// `changes` is false for a step that leaves the node's providers as they
// were (starting a sign-in).
export type PanelAct = (work: () => Promise<ProviderCallResult>, done: (r: Extract<ProviderCallResult, { ok: true }>) => string, changes?: boolean) => Promise<ProviderCallResult | null | undefined>;

const EMPTY_LIMITS: ModelLimitsDraft = { context: "", input: "", output: "" };
const withoutSecrets = (rows: KeyValueRow[]): KeyValueRow[] => rows.map((r) => (r.secret ? { ...r, value: "" } : r));

function RowsEditor({ kind, rows, onChange, disabled }: { kind: "header" | "env"; rows: KeyValueRow[]; onChange(rows: KeyValueRow[]): void; disabled: boolean }) {
  const { t } = useTranslation();
  const set = (i: number, patch: Partial<KeyValueRow>) => onChange(rows.map((r, j) => (j === i ? { ...r, ...patch } : r)));
  return (
    <div data-testid={`node-v2-custom-${kind}s`} style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      {rows.map((row, i) => (
        <div key={i} data-testid={`node-v2-custom-${kind}`} style={{ display: "flex", gap: 6, alignItems: "center", fontSize: 12.5 }}>
          <input data-testid={`node-v2-custom-${kind}-name`} aria-label={t("opencodeV2Provider.custom.rowName")} placeholder={t("opencodeV2Provider.custom.rowName")} value={row.name} onChange={(e) => set(i, { name: e.target.value })} style={{ ...inputStyle(), flex: 2 }} />
          <input
            data-testid={`node-v2-custom-${kind}-value`}
            aria-label={t("opencodeV2Provider.custom.rowValue")}
            placeholder={t("opencodeV2Provider.custom.rowValue")}
            type={row.secret ? "password" : "text"}
            autoComplete={row.secret ? "new-password" : "off"}
            spellCheck={false}
            value={row.value}
            onChange={(e) => set(i, { value: e.target.value })}
            style={{ ...inputStyle(), flex: 3 }}
          />
          <label style={{ display: "flex", gap: 4, alignItems: "center", whiteSpace: "nowrap" }}>
            <input type="checkbox" data-testid={`node-v2-custom-${kind}-secret`} checked={row.secret} onChange={(e) => set(i, { secret: e.target.checked })} />
            {t("opencodeV2Provider.custom.rowSecret")}
          </label>
          <Button disabled={disabled} onClick={() => onChange(rows.filter((_, j) => j !== i))}>
            {t("opencodeV2Provider.custom.rowRemove")}
          </Button>
        </div>
      ))}
      <div>
        <Button testId={`node-v2-custom-add-${kind}`} disabled={disabled} onClick={() => onChange([...rows, { name: "", value: "", secret: kind === "header" }])}>
          {t(kind === "header" ? "opencodeV2Provider.custom.addHeader" : "opencodeV2Provider.custom.addEnv")}
        </Button>
      </div>
    </div>
  );
}

export function CustomProviderForm({ cfg, nodeId, disabled, act, initial, onClose }: { cfg: HubConfig; nodeId: string; disabled: boolean; act: PanelAct; initial?: CustomProviderFormState; onClose?: () => void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const editing = initial !== undefined;
  const [open, setOpenState] = useState(editing);
  const setOpen = (next: boolean) => {
    setOpenState(next);
    if (!next) onClose?.();
  };
  const [id, setId] = useState(initial?.id ?? "");
  const [name, setName] = useState(initial?.name ?? "");
  const [protocol, setProtocol] = useState<CustomProtocol>(initial?.protocol ?? "openai-chat-completions");
  const [baseURL, setBaseURL] = useState(initial?.baseURL ?? "");
  // The typed key lives here only until the request is built.
  const [apiKey, setApiKey] = useState("");
  const [source, setSource] = useState<"manual" | "vault">("manual");
  const [vaultKey, setVaultKey] = useState("");
  const [vaultKeys, setVaultKeys] = useState<string[] | null>(null);
  const [models, setModels] = useState(initial?.models ?? "");
  const [variants, setVariants] = useState(initial?.variants ?? "");
  const [timeouts, setTimeouts] = useState({ timeout: initial?.timeout ?? "", headerTimeout: initial?.headerTimeout ?? "", chunkTimeout: initial?.chunkTimeout ?? "" });
  const [headers, setHeaders] = useState<KeyValueRow[]>(initial?.headers ?? []);
  const [env, setEnv] = useState<KeyValueRow[]>(initial?.env ?? []);
  const [apiKeyEnvName, setApiKeyEnvName] = useState(initial?.apiKeyEnvName ?? "");
  const [limits, setLimits] = useState<Record<string, ModelLimitsDraft>>(initial?.limits ?? {});
  const [error, setError] = useState<string | null>(null);
  const check = baseURL.trim() ? checkCustomBaseUrl(baseURL, protocol) : null;
  const modelIds = splitVariants(models);

  useEffect(() => {
    if (!open || source !== "vault" || vaultKeys !== null) return;
    const stop = new AbortController();
    void fetchHubSecrets(cfg, { signal: stop.signal }).then((r) => {
      if (!stop.signal.aborted) setVaultKeys(r.ok ? r.keys.map((k) => (typeof k.key === "string" ? k.key.trim() : "")).filter(Boolean) : []);
    });
    return () => stop.abort();
  }, [open, source, vaultKeys, cfg]);

  if (!open) {
    return (
      <div>
        <Button testId="node-v2-custom-add" disabled={disabled} onClick={() => setOpen(true)}>
          {t("opencodeV2Provider.custom.add")}
        </Button>
      </div>
    );
  }
  const save = () => {
    const pkg = initial && protocolOfPackage(initial.package) === protocol ? initial.package : CUSTOM_PROVIDER_PROTOCOLS[protocol].package;
    const built = buildCustomProviderPayload({ id, name, package: pkg, baseURL, source, apiKey: source === "manual" ? apiKey : "", secretKeyRef: vaultKey, models, variants, ...timeouts, headers, env, apiKeyEnvName, limits });
    setApiKey("");
    setHeaders(withoutSecrets);
    setEnv(withoutSecrets);
    if (!built.ok) return setError(built.error);
    setError(null);
    void act(() => upsertOpenCodeV2CustomProvider(cfg, nodeId, built.body), () => t("opencodeV2Provider.custom.saved", { id: id.trim() })).then((r) => {
      if (r?.ok) setOpen(false);
    });
  };
  const field = (label: string, input: ReactNode) => (
    <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, flex: 1 }}>
      {label}
      {input}
    </label>
  );
  const heading = (text: string) => <strong style={{ fontSize: 12.5, color: c.textSecondary, fontWeight: 600 }}>{text}</strong>;
  const setLimit = <K extends keyof ModelLimitsDraft>(model: string, part: K, value: ModelLimitsDraft[K]) => setLimits((all) => ({ ...all, [model]: { ...(all[model] ?? EMPTY_LIMITS), [part]: value } }));
  return (
    <div data-testid="node-v2-custom-form" style={{ display: "flex", flexDirection: "column", gap: 8, padding: 10, border: `1px solid ${c.border}`, borderRadius: 10 }}>
      {field(t("opencodeV2Provider.custom.id"), <input data-testid="node-v2-custom-id" value={id} readOnly={editing} onChange={(e) => setId(e.target.value)} style={inputStyle()} />)}
      {field(t("opencodeV2Provider.custom.name"), <input value={name} onChange={(e) => setName(e.target.value)} style={inputStyle()} />)}
      {field(
        t("opencodeV2Provider.custom.protocol"),
        <select data-testid="node-v2-custom-protocol" value={protocol} onChange={(e) => setProtocol(e.target.value as CustomProtocol)} style={inputStyle()}>
          {(Object.keys(CUSTOM_PROVIDER_PROTOCOLS) as CustomProtocol[]).map((p) => (
            <option key={p} value={p}>
              {p}
            </option>
          ))}
        </select>,
      )}
      {field(t("opencodeV2Provider.custom.baseUrl"), <input data-testid="node-v2-custom-url" value={baseURL} placeholder="https://" onChange={(e) => setBaseURL(e.target.value)} style={inputStyle()} />)}
      {check ? (
        <div data-testid="node-v2-custom-url-check" style={{ fontSize: 12, lineHeight: 1.5, color: check.ok ? c.textSecondary : c.failed }}>
          {check.ok ? [t("opencodeV2Provider.custom.route", { route: check.route }), ...check.hints].join("\n") : check.error}
        </div>
      ) : null}
      <div style={{ display: "flex", gap: 12, fontSize: 12.5 }}>
        <span>{t("opencodeV2Provider.panel.keySource")}</span>
        {(["manual", "vault"] as const).map((s) => (
          <label key={s} style={{ display: "flex", gap: 4, alignItems: "center" }}>
            <input
              type="radio"
              data-testid={`node-v2-custom-source-${s}`}
              checked={source === s}
              onChange={() => {
                setSource(s);
                // A key typed for one source never rides along with the other.
                setApiKey("");
              }}
            />
            {t(s === "manual" ? "opencodeV2Provider.panel.manual" : "opencodeV2Provider.panel.vault")}
          </label>
        ))}
      </div>
      {source === "manual"
        ? field(t(editing ? "opencodeV2Provider.custom.keyKeep" : "opencodeV2Provider.custom.key"), <input data-testid="node-v2-custom-key" type="password" autoComplete="off" value={apiKey} onChange={(e) => setApiKey(e.target.value)} style={inputStyle()} />)
        : field(
            t("opencodeV2Provider.panel.vault"),
            <select data-testid="node-v2-custom-vault-key" value={vaultKey} onChange={(e) => setVaultKey(e.target.value)} style={inputStyle()}>
              <option value="">{vaultKeys && vaultKeys.length === 0 ? t("opencodeV2Provider.panel.vaultEmpty") : "—"}</option>
              {(vaultKeys ?? []).map((k) => (
                <option key={k} value={k}>
                  {k}
                </option>
              ))}
            </select>,
          )}
      {field(t("opencodeV2Provider.custom.apiKeyEnvName"), <input data-testid="node-v2-custom-key-env" spellCheck={false} value={apiKeyEnvName} placeholder="OPENAI_API_KEY" onChange={(e) => setApiKeyEnvName(e.target.value)} style={inputStyle()} />)}
      {field(t("opencodeV2Provider.custom.models"), <textarea data-testid="node-v2-custom-models-input" rows={2} value={models} onChange={(e) => setModels(e.target.value)} style={inputStyle()} />)}
      {field(t("opencodeV2Provider.custom.variants"), <input value={variants} onChange={(e) => setVariants(e.target.value)} style={inputStyle()} />)}
      {modelIds.length > 0 ? (
        <div data-testid="node-v2-custom-limits" style={{ display: "flex", flexDirection: "column", gap: 4 }}>
          {heading(t("opencodeV2Provider.custom.limits"))}
          {modelIds.map((model) => (
            <div key={model} data-testid="node-v2-custom-limit" data-model={model} style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5 }}>
              <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
                <code style={{ flex: 2, overflow: "hidden", textOverflow: "ellipsis" }}>{model}</code>
                {(["context", "input", "output"] as const).map((part) => (
                  <input
                    key={part}
                    data-testid={`node-v2-custom-limit-${part}`}
                    aria-label={t(`opencodeV2Provider.custom.limit.${part}Of`, { model })}
                    placeholder={t(`opencodeV2Provider.custom.limit.${part}`)}
                    inputMode="numeric"
                    value={limits[model]?.[part] ?? ""}
                    onChange={(e) => setLimit(model, part, e.target.value)}
                    style={{ ...inputStyle(), flex: 1, minWidth: 0 }}
                  />
                ))}
              </div>
              <div style={{ display: "flex", gap: 12, flexWrap: "wrap", color: c.textSecondary }}>
                {(["reasoning", "imageInput", "toolCall", "disabled"] as const).map((flag) => (
                  <label key={flag} style={{ display: "flex", gap: 4, alignItems: "center" }}>
                    <input type="checkbox" data-testid={`node-v2-custom-flag-${flag}`} checked={limits[model]?.[flag] ?? flag === "toolCall"} onChange={(e) => setLimit(model, flag, e.target.checked)} />
                    {t(`opencodeV2Provider.custom.flag.${flag}`)}
                  </label>
                ))}
              </div>
            </div>
          ))}
        </div>
      ) : null}
      <div style={{ display: "flex", gap: 6, alignItems: "flex-end" }}>
        {(["timeout", "headerTimeout", "chunkTimeout"] as const).map((key) => (
          <label key={key} style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, flex: 1 }}>
            {t(`opencodeV2Provider.custom.${key}`)}
            <input data-testid={`node-v2-custom-${key}`} inputMode="numeric" value={timeouts[key]} onChange={(e) => setTimeouts((v) => ({ ...v, [key]: e.target.value }))} style={inputStyle()} />
          </label>
        ))}
      </div>
      {heading(t("opencodeV2Provider.custom.headers"))}
      <RowsEditor kind="header" rows={headers} onChange={setHeaders} disabled={disabled} />
      {heading(t("opencodeV2Provider.custom.env"))}
      <RowsEditor kind="env" rows={env} onChange={setEnv} disabled={disabled} />
      {[...headers, ...env].some((r) => r.secret) ? <span style={{ fontSize: 12, color: c.textMuted }}>{t("opencodeV2Provider.custom.secretHint")}</span> : null}
      {/* A key or a secret value crosses this Hub connection in the request body. */}
      {providerHttpWarning(cfg.serverUrl) && (source === "manual" || [...headers, ...env].some((r) => r.secret)) ? (
        <Notice tone="warning" testId="node-v2-custom-http">
          {t("opencodeV2Provider.panel.httpWarning")}
        </Notice>
      ) : null}
      {error ? (
        <div role="alert" data-testid="node-v2-custom-error" style={{ fontSize: 12, color: c.failed }}>
          {error}
        </div>
      ) : null}
      <div style={{ display: "flex", gap: 8 }}>
        <Button kind="primary" testId="node-v2-custom-save" disabled={disabled} onClick={save}>
          {t("opencodeV2Provider.panel.save")}
        </Button>
        <Button
          onClick={() => {
            setApiKey("");
            setHeaders(withoutSecrets);
            setEnv(withoutSecrets);
            setOpen(false);
          }}
        >
          {t("opencodeV2Provider.panel.cancel")}
        </Button>
      </div>
    </div>
  );
}
