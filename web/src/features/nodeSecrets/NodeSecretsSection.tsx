// The node page's secrets section: the keys of the node's store (the
// machine's, for a node a daemon supervises, beside the node's own), a value
// typed and saved into it, a key deleted, and the restart a save may need.
// A typed value lives only in its input and in the one request that carries
// it: the input is cleared as the request goes out.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { runNodeLifecycleAction, type LifecycleNode } from "#/hub/nodeOps";
import { RestartCountdown, type CountdownState } from "#/hub/nodeSecrets/chatApply";
import {
  mergeNodeSecretKeys,
  nodeSecretsNeedsUpgrade,
  restartChoiceAfterSecret,
  restartChoiceText,
  secretListStatusText,
  secretWriteOutcome,
  SECRET_LIST_SOFT_TIMEOUT_MS,
  validateManualSecretDraft,
  type RestartChoice,
} from "#/hub/nodeSecrets/forms";
import { validSecretKey, type SecretKeyEntry } from "#/hub/nodeSecrets/snapshot";
import { scopedSecrets, type StoreResult } from "#/hub/nodeSecrets/stores";
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Button, Card, inputStyle, Notice } from "#/features/nodePage/ui";
import { hubLinkText, panelScopes, reportedSecretKeys } from "./model";
import "./texts";

export interface NodeSecretsSectionProps {
  cfg: HubConfig;
  alias: string;
  nodeId: string;
  node: HubNode | null;
  session: HubSession | null;
  readOnly: boolean;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

type ListState = { kind: "loading" } | { kind: "timed_out" } | { kind: "ready"; keys: SecretKeyEntry[]; revision: number } | { kind: "unsupported" } | { kind: "forbidden" };

function listStateOf(result: StoreResult, own: StoreResult | null): ListState {
  if (result.kind === "ready") {
    const keys = [...result.snapshot.keys];
    if (own?.kind === "ready") for (const k of own.snapshot.keys) if (!keys.some((x) => x.key === k.key && x.source === k.source)) keys.push(k);
    return { kind: "ready", keys, revision: result.snapshot.revision };
  }
  if (result.kind === "unsupported" || result.kind === "forbidden") return { kind: result.kind };
  return { kind: "timed_out" };
}

function useCountdown(countdown: RestartCountdown | null): CountdownState | null {
  return useSyncExternalStore(
    (listener) => (countdown ? countdown.subscribe(listener) : () => {}),
    () => countdown?.snapshot ?? null,
  );
}

export function NodeSecretsSection({ cfg, alias, nodeId, node, session, readOnly }: NodeSecretsSectionProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const networkId = text(session?.network_id) || text(node?.network_id) || text(cfg.networkId);
  const daemonId = text(node?.lifecycle_daemon_node_id) || text(node?.daemon_node_id);
  const scopes = panelScopes(networkId, nodeId, daemonId, !nodeSecretsNeedsUpgrade(session?.version));
  const scopeKey = scopes ? JSON.stringify([cfg.serverUrl, cfg.profileId, scopes.page, scopes.node]) : "";
  const isNode = scopes?.page.nodeId !== undefined;
  const [seq, setSeq] = useState(0);
  const loadKey = `${scopeKey}#${seq}`;
  // The list as the newest load left it; another load's answer is not this one's.
  const [loaded, setLoaded] = useState<{ key: string; list: ListState } | null>(null);
  const list: ListState = loaded?.key === loadKey ? loaded.list : { kind: "loading" };
  const setList = (next: (s: ListState) => ListState) => setLoaded((prev) => ({ key: loadKey, list: next(prev?.key === loadKey ? prev.list : { kind: "loading" }) }));
  const [keyDraft, setKeyDraft] = useState("");
  const [valueDraft, setValueDraft] = useState("");
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [outcome, setOutcome] = useState<{ text: string; tone: "success" | "warning" | "error" } | null>(null);
  const [restart, setRestart] = useState<RestartChoice | null>(null);
  const [countdown, setCountdown] = useState<RestartCountdown | null>(null);
  const [deleting, setDeleting] = useState<string | null>(null);
  const counting = useCountdown(countdown);
  const revision = useRef<number | null>(null);

  // Each load ends the one before it; a slow store shows the soft time-out
  // state, and a save stays possible from there.
  useEffect(() => {
    if (!scopes) return;
    const controller = new AbortController();
    const key = loadKey;
    const soft = setTimeout(() => setLoaded((prev) => (prev?.key === key ? prev : { key, list: { kind: "timed_out" } })), SECRET_LIST_SOFT_TIMEOUT_MS);
    void Promise.all([
      scopedSecrets(cfg, scopes.page, controller.signal, { op: "list" }),
      scopes.node ? scopedSecrets(cfg, scopes.node, controller.signal, { op: "list" }) : Promise.resolve(null),
    ]).then(([page, own]) => {
      if (controller.signal.aborted) return;
      clearTimeout(soft);
      revision.current = page.kind === "ready" ? page.snapshot.revision : null;
      setLoaded({ key, list: listStateOf(page, own) });
    });
    return () => {
      clearTimeout(soft);
      controller.abort();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the scope key names the stores
  }, [loadKey]);
  useEffect(() => () => countdown?.dispose(), [countdown]);

  if (!scopes) return null;
  const reported = reportedSecretKeys(session?.secret_keys ?? node?.secret_keys);
  const keys = list.kind === "ready" ? mergeNodeSecretKeys(list.keys, Array.isArray(reported) ? reported : []) : [];
  const link = hubLinkText(session?.hub_transport ?? node?.hub_transport);
  const ownSource = isNode ? "node" : "daemon";
  const online = !["offline", "down", ""].includes(text(session?.status).toLowerCase());

  const write = async (op: "put" | "delete", key: string, value?: string) => {
    setBusy(true);
    setOutcome(null);
    setRestart(null);
    countdown?.dispose();
    setCountdown(null);
    try {
      let base = revision.current;
      if (base === null) {
        const listed = await scopedSecrets(cfg, scopes.page, null, { op: "list" });
        if (listed.kind !== "ready") return setOutcome({ text: t(listed.kind === "forbidden" ? "nodeSecretsPanel.writeForbidden" : "nodeSecretsPanel.unconfirmed"), tone: "error" });
        base = listed.snapshot.revision;
      }
      const result = await scopedSecrets(cfg, scopes.page, null, op === "put" ? { op, key, revision: base, value: value! } : { op, key, revision: base });
      if (result.kind !== "ready") {
        revision.current = null;
        const failure = result.kind === "forbidden" ? "nodeSecretsPanel.writeForbidden" : result.kind === "invalid" ? "nodeSecretsPanel.invalid" : result.kind === "unsupported" ? "nodeSecretsPanel.unsupported" : "nodeSecretsPanel.unconfirmed";
        return setOutcome({ text: t(failure), tone: result.kind === "unconfirmed" ? "warning" : "error" });
      }
      revision.current = result.snapshot.revision;
      setList((s) => ({ kind: "ready", revision: result.snapshot.revision, keys: [...result.snapshot.keys, ...(s.kind === "ready" ? s.keys.filter((k) => k.source !== ownSource) : [])] }));
      if (op === "put") setKeyDraft((k) => (k.trim() === key ? "" : k));
      const told = secretWriteOutcome(result.snapshot.activation, op, isNode);
      setOutcome({ text: told.text, tone: result.snapshot.activation === "shadowed" ? "warning" : "success" });
      if (!told.offerRestart || op !== "put") return;
      const choice = restartChoiceAfterSecret({ canUpdateConfig: node ? node.config_updates_supported !== false : null, online, alias });
      setRestart(choice);
      if (choice.kind === "scheduled")
        setCountdown(
          new RestartCountdown({
            alias,
            seconds: choice.seconds,
            every: (ms, tick) => {
              const timer = setInterval(tick, ms);
              return () => clearInterval(timer);
            },
            restart: async () => {
              const reply = await runNodeLifecycleAction(cfg, "restart_node", { ...(node as LifecycleNode | null), node_id: nodeId, alias });
              return { ok: reply.ok === true, error: typeof reply.error === "string" ? reply.error : undefined };
            },
          }),
        );
    } finally {
      setBusy(false);
    }
  };

  const save = () => {
    const key = keyDraft.trim();
    if (!validSecretKey(key)) return setProblem(t("nodeSecretsPanel.keyInvalid"));
    const bad = validateManualSecretDraft(valueDraft);
    if (bad) return setProblem(bad);
    const value = valueDraft;
    setProblem(null);
    setValueDraft("");
    void write("put", key, value);
  };

  const restartLine = counting?.kind === "counting" && restart ? `${restartChoiceText(restart)}${countdown!.countdownText()}` : counting?.kind === "done" ? restartChoiceText(counting.choice) : restart && restart.kind !== "scheduled" ? restartChoiceText(restart) : null;

  return (
    <div data-testid="node-secrets" data-state={list.kind} style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <Card title={t("nodeSecretsPanel.title")} aside={<Button testId="node-secrets-refresh" onClick={() => setSeq((n) => n + 1)}>{t("nodeSecretsPanel.refresh")}</Button>}>
        {link ? (
          <div data-testid="node-secrets-link" style={{ fontSize: 12.5, color: session?.hub_transport === "plain" || node?.hub_transport === "plain" ? c.failed : c.textSecondary }}>
            {link}
          </div>
        ) : null}
        {list.kind === "loading" || list.kind === "timed_out" ? (
          <div data-testid="node-secrets-status" style={{ fontSize: 12.5, color: c.textMuted }}>
            {secretListStatusText(list.kind)}
          </div>
        ) : list.kind === "unsupported" ? (
          <Notice tone="warning" testId="node-secrets-status">
            {t(scopes.independent ? "nodeSecretsPanel.unsupportedIndependent" : "nodeSecretsPanel.unsupported")}
          </Notice>
        ) : list.kind === "forbidden" ? (
          <Notice tone="warning" testId="node-secrets-status">
            {t("nodeSecretsPanel.forbidden")}
          </Notice>
        ) : keys.length === 0 ? (
          <div data-testid="node-secrets-status" style={{ fontSize: 12.5, color: c.textMuted }}>
            {t("nodeSecretsPanel.empty")}
          </div>
        ) : (
          <ul data-testid="node-secrets-keys" style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column" }}>
            {keys.map((k) => {
              const deletable = !readOnly && !k.independentOnly && k.source === ownSource;
              return (
                <li key={`${k.source}:${k.key}`} data-testid="node-secrets-key" data-key={k.key} style={{ display: "flex", alignItems: "center", gap: 10, padding: "7px 0", borderTop: `1px solid ${c.border}` }}>
                  <code style={{ flex: 1, minWidth: 0, fontSize: 12.5, color: c.text, overflow: "hidden", textOverflow: "ellipsis" }}>{k.key}</code>
                  <span style={{ fontSize: 11, padding: "1px 7px", borderRadius: 6, color: c.textSecondary, background: `color-mix(in srgb, ${c.text} 7%, transparent)` }}>
                    {t(k.independentOnly ? "nodeSecretsPanel.source.independent" : k.source === "node" ? "nodeSecretsPanel.source.node" : "nodeSecretsPanel.source.daemon")}
                  </span>
                  {deletable ? (
                    <Button
                      kind="danger"
                      testId="node-secrets-delete"
                      disabled={busy}
                      onClick={() => {
                        if (deleting !== k.key) return setDeleting(k.key);
                        setDeleting(null);
                        void write("delete", k.key);
                      }}
                    >
                      {t(deleting === k.key ? "nodeSecretsPanel.deleteConfirm" : "nodeSecretsPanel.delete")}
                    </Button>
                  ) : null}
                </li>
              );
            })}
          </ul>
        )}
      </Card>
      {readOnly || list.kind === "unsupported" || list.kind === "forbidden" ? null : (
        <Card>
          <div style={{ display: "flex", gap: 10, flexWrap: "wrap", alignItems: "flex-end" }}>
            <label style={{ flex: "1 1 180px", display: "flex", flexDirection: "column", gap: 4, fontSize: 12, color: c.textSecondary }}>
              {t("nodeSecretsPanel.keyLabel")}
              <input data-testid="node-secrets-key-input" value={keyDraft} placeholder="API_KEY" spellCheck={false} autoComplete="off" onChange={(e) => setKeyDraft(e.target.value.toUpperCase())} style={inputStyle()} />
            </label>
            <label style={{ flex: "2 1 240px", display: "flex", flexDirection: "column", gap: 4, fontSize: 12, color: c.textSecondary }}>
              {t("nodeSecretsPanel.valueLabel")}
              <input data-testid="node-secrets-value-input" type="password" value={valueDraft} autoComplete="off" onChange={(e) => setValueDraft(e.target.value)} style={inputStyle()} />
            </label>
            <Button kind="primary" testId="node-secrets-save" disabled={busy} onClick={save}>
              {t(busy ? "nodeSecretsPanel.saving" : "nodeSecretsPanel.save")}
            </Button>
          </div>
          <div style={{ fontSize: 11.5, color: c.textMuted }}>{t("nodeSecretsPanel.valueHint")}</div>
          {problem ? (
            <Notice tone="error" testId="node-secrets-problem">
              {problem}
            </Notice>
          ) : null}
        </Card>
      )}
      {outcome ? (
        <Notice tone={outcome.tone} testId="node-secrets-outcome">
          {outcome.text}
        </Notice>
      ) : null}
      {restartLine ? (
        <div data-testid="node-secrets-restart" style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap", fontSize: 12.5, color: c.textSecondary }}>
          <span style={{ flex: 1, minWidth: 200 }}>{restartLine}</span>
          {counting?.kind === "counting" ? (
            <>
              <Button kind="primary" testId="node-secrets-restart-now" onClick={() => void countdown!.restartNow()}>
                {t("nodeSecrets.restartNow")}
              </Button>
              <Button testId="node-secrets-restart-cancel" onClick={() => countdown!.cancel()}>
                {t("nodeSecrets.cancelRestart")}
              </Button>
            </>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}
