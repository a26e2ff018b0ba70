// A node's request for a secret inside the conversation: paste a value or
// pick a vault key and save it to the node's stores, a pasted one to the Hub
// vault as well if asked; then the node is brought to use it, and the
// conversation says how far that got. The value lives only in this card's
// state and the save's requests; it is cleared the moment saving starts.
import { useEffect, useState, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { chatSecretApplyText, chatSecretCardStatusText, isChatSecretSavedLocally, markChatSecretSavedLocally, type ChatApplyState } from "#/hub/nodeSecrets/chatApply";
import { validateManualSecretDraft } from "#/hub/nodeSecrets/forms";
import { scopedSecrets } from "#/hub/nodeSecrets/stores";
import { fetchHubNode, peekCachedSession } from "#/hub/nodes/cache";
import { putHubVaultValue } from "#/hub/secrets/vaultWrite";
import { fetchHubSecrets } from "#/hub/secrets/vault";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { ChatRow } from "../model/chatRow";
import { rowSecretRequest, secretStopText, type RowSecretRequest } from "./request";
import { saveChatSecret, type ChatSecretDeps } from "./saveWalk";
import { chatApplyRunOf, liveApplyCalls, startChatSecretApply, subscribeChatApplyRuns } from "./autoApply";
import "./texts";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

function liveDeps(cfg: HubConfig, alias: string): ChatSecretDeps {
  return {
    readNode: async (nodeId) => {
      const { node } = await fetchHubNode(cfg, { nodeId, force: true }).catch(() => ({ node: null }));
      if (!node) return null;
      const session = peekCachedSession(cfg, text(node.alias) || alias);
      const status = text(session?.status).toLowerCase();
      return {
        nodeId: text(node.node_id),
        alias: text(node.alias) || alias,
        daemonId: text(node.daemon_node_id) || null,
        canEdit: node.can_manage !== false && node.secrets_writable !== false,
        online: status !== "" && status !== "offline",
        hotCapable: session?.secrets_hot_capable === true || session?.node_secrets_capable === true,
      };
    },
    store: (scope, operation) => scopedSecrets(cfg, scope, null, operation),
    putVault: (key, value) => putHubVaultValue(cfg, key, value),
  };
}

const savedMemo = (serverUrl: string, networkId: string, ask: RowSecretRequest) => ({ serverUrl, networkId, nodeId: ask.nodeId, key: ask.key, requestId: ask.requestId ?? undefined });

// A saved phase holds the vault's line; the apply's state comes from its run,
// or is "shadowed" when the node's start-up settings hide the key (no run).
type Phase = { kind: "idle" } | { kind: "saving" } | { kind: "saved"; vaultLine: string | null; shadowed: boolean } | { kind: "failed"; line: string };

export function ChatSecretCard({ cfg, alias, row, networkId }: { cfg: HubConfig; alias: string; row: ChatRow; networkId: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const ask = rowSecretRequest(row);
  const [value, setValue] = useState("");
  const [alsoVault, setAlsoVault] = useState(false);
  const [phase, setPhase] = useState<Phase>({ kind: "idle" });
  const [problem, setProblem] = useState<string | null>(null);
  // The vault's key names (never values); null while unread or unreadable.
  const [vaultKeys, setVaultKeys] = useState<string[] | null>(null);
  const [mode, setMode] = useState<"paste" | "vault">("paste");
  const [picked, setPicked] = useState("");
  const [vaultRead, setVaultRead] = useState(0);
  // The conversation's own node: a request of another node is only shown.
  const [ownNode, setOwnNode] = useState<string | null | undefined>(undefined);
  const asks = ask !== null;
  useEffect(() => {
    if (!asks) return;
    let live = true;
    void fetchHubNode(cfg, { alias }).then(
      (found) => live && setOwnNode(text(found.node?.node_id) || null),
      () => live && setOwnNode(null),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one read per conversation
  }, [asks, alias, cfg.serverUrl, cfg.networkId]);
  useEffect(() => {
    if (!asks) return;
    let live = true;
    void fetchHubSecrets(cfg).then(
      (reply) => live && setVaultKeys(reply.ok ? reply.keys.map((k) => text(k.key)).filter(Boolean) : null),
      () => live && setVaultKeys(null),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- read again only after a missing vault key
  }, [asks, cfg.serverUrl, cfg.token, vaultRead]);
  const run = useSyncExternalStore(subscribeChatApplyRuns, () => (ask ? chatApplyRunOf(JSON.stringify(savedMemo(cfg.serverUrl, networkId, ask))) : null));
  if (!ask) return null;
  const vaultKey = picked && vaultKeys?.includes(picked) ? picked : vaultKeys?.includes(ask.key) ? ask.key : (vaultKeys?.[0] ?? "");

  const memo = savedMemo(cfg.serverUrl, networkId, ask);
  const runKey = JSON.stringify(memo);
  const alreadySaved = ask.saved || isChatSecretSavedLocally(memo);
  const otherNode = ownNode !== undefined && ownNode !== null && ownNode !== ask.nodeId;

  async function save() {
    if (!ask) return;
    const fromVault = mode === "vault";
    const draft = value;
    const invalid = fromVault ? (vaultKey ? null : t("chat.secret.vaultEmpty")) : validateManualSecretDraft(draft);
    if (invalid) {
      setProblem(invalid);
      return;
    }
    setProblem(null);
    setValue("");
    setPhase({ kind: "saving" });
    const source = fromVault ? { kind: "vault" as const, vaultKey } : { kind: "paste" as const, value: draft };
    const outcome = await saveChatSecret(liveDeps(cfg, alias), { networkId, nodeId: ask.nodeId, key: ask.key, source, alsoVault: !fromVault && alsoVault });
    if (outcome.kind === "stopped") {
      // The vault changed under the card: show its keys as they are now.
      if (outcome.reason === "vault_key_missing") setVaultRead((n) => n + 1);
      setPhase({ kind: "failed", line: secretStopText(outcome.reason) });
      return;
    }
    if (outcome.remember) {
      markChatSecretSavedLocally(memo);
      startChatSecretApply(runKey, outcome.activation, outcome.alias, liveApplyCalls(cfg, networkId, ask.nodeId, outcome.alias));
    }
    const vaultLine = outcome.vault ? t(outcome.vault === "stored" ? "chat.secret.vaultStored" : "chat.secret.vaultFailed") : null;
    setPhase({ kind: "saved", vaultLine, shadowed: outcome.activation === "shadowed" });
  }

  const applyState: ChatApplyState | null = run?.state ?? (phase.kind === "saved" && phase.shadowed ? "shadowed" : null);
  const applyAlias = run?.alias ?? alias;
  const shown =
    phase.kind === "saved" || alreadySaved
      ? [
          t("chat.secret.saved", { key: ask.key }),
          ...(applyState && applyState !== "idle" ? [chatSecretCardStatusText(applyState, applyAlias, run?.hot)] : []),
          ...(phase.kind === "saved" && phase.vaultLine ? [phase.vaultLine] : []),
        ]
      : null;
  const note = applyState && applyState !== "idle" ? chatSecretApplyText(applyState, applyAlias) : "";
  const writable = !otherNode && !shown && phase.kind !== "saving";
  return (
    <>
      <div
        data-testid="chat-secret-card"
        data-state={shown ? "saved" : otherNode ? "readOnly" : phase.kind}
        style={{ marginLeft: 36, maxWidth: 420, display: "flex", flexDirection: "column", gap: 8, padding: "12px 14px", borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, fontFamily: UI_FONT_FAMILY, fontSize: 13, color: c.text }}
      >
        <div style={{ fontWeight: 600 }}>{t("chat.secret.title", { alias, key: ask.key })}</div>
        {ask.label ? <div style={{ color: c.textSecondary, fontSize: 12.5 }}>{ask.label}</div> : null}
        {otherNode ? <div data-testid="chat-secret-readonly" style={{ color: c.textSecondary }}>{t("chat.secret.otherNode")}</div> : null}
        {shown ? (
          <div data-testid="chat-secret-status" style={{ display: "flex", flexDirection: "column", gap: 2, color: c.running }}>
            {shown.map((line) => (
              <span key={line}>{line}</span>
            ))}
          </div>
        ) : null}
        {writable && vaultKeys && vaultKeys.length > 0 ? (
          <div role="tablist" aria-label={t("chat.secret.title", { alias, key: ask.key })} style={{ display: "flex", gap: 2, padding: 2, borderRadius: 8, background: c.bg, alignSelf: "flex-start" }}>
            {(["paste", "vault"] as const).map((m) => (
              <button
                key={m}
                type="button"
                role="tab"
                aria-selected={mode === m}
                data-testid={`chat-secret-mode-${m}`}
                onClick={() => (setMode(m), setProblem(null))}
                style={{ border: "none", borderRadius: 6, padding: "3px 10px", font: "inherit", fontSize: 12, cursor: "pointer", background: mode === m ? c.card : "transparent", color: mode === m ? c.text : c.textMuted }}
              >
                {t(m === "paste" ? "chat.secret.paste" : "chat.secret.fromVault")}
              </button>
            ))}
          </div>
        ) : null}
        {writable && mode === "vault" ? (
          <>
            <label style={{ display: "flex", flexDirection: "column", gap: 4, color: c.textSecondary, fontSize: 12 }}>
              {t("chat.secret.vaultPick")}
              <select data-testid="chat-secret-vault-key" value={vaultKey} onChange={(e) => (setPicked(e.target.value), setProblem(null))} style={{ padding: "7px 10px", borderRadius: 8, border: `1px solid ${problem ? c.failed : c.border}`, background: c.bg, color: c.text, font: "inherit", fontSize: 13 }}>
                {(vaultKeys ?? []).map((k) => (
                  <option key={k} value={k}>
                    {k}
                  </option>
                ))}
              </select>
            </label>
            {vaultKey && vaultKey !== ask.key ? (
              <div data-testid="chat-secret-vault-as" style={{ color: c.textSecondary, fontSize: 12 }}>
                {t("chat.secret.vaultAs", { key: ask.key })}
              </div>
            ) : null}
            {problem ? (
              <div role="alert" data-testid="chat-secret-problem" style={{ color: c.failed, fontSize: 12.5 }}>
                {problem}
              </div>
            ) : null}
        </>
        ) : null}
        {writable && mode === "paste" ? (
          <>
            <label style={{ display: "flex", flexDirection: "column", gap: 4, color: c.textSecondary, fontSize: 12 }}>
              {t("chat.secret.paste")}
              <input
                type="password"
                data-testid="chat-secret-input"
                autoComplete="off"
                spellCheck={false}
                value={value}
                placeholder={t("chat.secret.placeholder")}
                onChange={(e) => (setValue(e.target.value), setProblem(null))}
                style={{ padding: "7px 10px", borderRadius: 8, border: `1px solid ${problem ? c.failed : c.border}`, background: c.bg, color: c.text, font: "inherit", fontSize: 13 }}
              />
            </label>
            <label style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12.5, color: c.text, cursor: "pointer" }}>
              <input type="checkbox" data-testid="chat-secret-also-vault" checked={alsoVault} onChange={(e) => setAlsoVault(e.target.checked)} />
              {t("chat.secret.alsoVault")}
            </label>
            {problem ? (
              <div role="alert" data-testid="chat-secret-problem" style={{ color: c.failed, fontSize: 12.5 }}>
                {problem}
              </div>
            ) : null}
        </>
        ) : null}
        {phase.kind === "failed" ? (
          <div role="alert" data-testid="chat-secret-problem" style={{ color: c.failed, fontSize: 12.5 }}>
            {phase.line}
          </div>
        ) : null}
        <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
          <span style={{ flex: 1, color: c.textMuted, fontSize: 12 }}>{t("chat.secret.onlyNode", { alias })} · {t("chat.secret.neverInChat")}</span>
          {writable || phase.kind === "saving" ? (
            <button
              type="button"
              data-testid="chat-secret-save"
              disabled={phase.kind === "saving"}
              onClick={() => void save()}
              style={{ padding: "6px 16px", borderRadius: 8, border: "none", background: c.accent, color: theme.themeMode() === "dark" ? c.bg : "#ffffff", font: "inherit", fontSize: 13, cursor: phase.kind === "saving" ? "default" : "pointer", opacity: phase.kind === "saving" ? 0.6 : 1 }}
            >
              {t(phase.kind === "saving" ? "chat.secret.saving" : "chat.secret.save")}
            </button>
          ) : null}
        </div>
      </div>
      {note ? (
        <div role="status" aria-live="polite" data-testid="chat-secret-apply-note" data-state={applyState ?? ""} style={{ marginLeft: 36, maxWidth: 420, display: "flex", alignItems: "flex-start", gap: 6, fontFamily: UI_FONT_FAMILY, fontSize: 12.5, lineHeight: 1.5, color: c.textSecondary, overflowWrap: "anywhere" }}>
          <svg width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden style={{ flex: "none", marginTop: 3 }}>
            <rect x="5" y="11" width="14" height="9" rx="2" />
            <path d="M8 11V8a4 4 0 0 1 8 0v3" />
          </svg>
          <span>{note}</span>
        </div>
      ) : null}
    </>
  );
}
