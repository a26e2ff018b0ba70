// The node's communication settings: its permission mode and who may talk
// to it, edited as a draft, confirmed as a list of changes, saved step by
// step and read back from the Hub.
import { useCallback, useEffect, useState } from "react";
import { putNodePeerAllowlist, putNodePermissionMode } from "#/hub/access";
import type { HubConfig } from "#/hub/config";
import { fetchHubNode, type HubNode } from "#/hub/nodes/cache";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Badge, Notice, PillButton, SectionTitle } from "#/ui/sectionBits";
import { fieldStyle } from "#/ui/adminPanel";
import {
  PERMISSION_MODES,
  buildNodeMcpEditDraft,
  buildNodeMcpEditPlan,
  executeNodeMcpConfigSave,
  resolveNodeMcpEditAvailability,
  validatePeerEntry,
  type McpDraft,
  type McpPlan,
} from "./model";
import "./texts";

export function NodeMcpView({ cfg, nodeId, node: given, readOnly }: { cfg: HubConfig; nodeId: string; node: HubNode | null; readOnly: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [node, setNode] = useState<HubNode | null>(given);
  const [draft, setDraft] = useState<McpDraft | null>(null);
  const [peerInput, setPeerInput] = useState("");
  const [peerError, setPeerError] = useState("");
  const [plan, setPlan] = useState<McpPlan | null>(null);
  const [saving, setSaving] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);

  const reread = useCallback(async () => {
    if (!nodeId) return;
    try {
      const found = await fetchHubNode(cfg, { nodeId, force: true });
      if (found.node) setNode(found.node);
    } catch {
      // The last read stays on screen.
    }
  }, [cfg, nodeId]);
  useEffect(() => {
    let live = true;
    fetchHubNode(cfg, { nodeId, force: true }).then(
      (found) => live && found.node && setNode(found.node),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [cfg, nodeId]);

  const current = buildNodeMcpEditDraft(node ?? {});
  const access = resolveNodeMcpEditAvailability({ readOnly, node });
  const shown = draft ?? current;

  // Any change of the draft drops a plan made from the previous one.
  const edit = (next: McpDraft) => {
    setDraft(next);
    setPlan(null);
  };

  const addPeer = () => {
    if (!draft) return;
    const error = validatePeerEntry(peerInput, draft.peers);
    setPeerError(error ?? "");
    if (error) return;
    edit({ ...draft, peers: [...draft.peers, peerInput.trim()] });
    setPeerInput("");
  };

  const save = async () => {
    if (!plan?.ok || !draft) return;
    setSaving(true);
    const outcome = await executeNodeMcpConfigSave(plan.steps, {
      putMode: async (mode) => {
        const r = await putNodePermissionMode(cfg, nodeId, mode);
        return r.ok ? { ok: true } : { ok: false, status: r.status, error: r.error };
      },
      putPeers: async (peers) => {
        const r = await putNodePeerAllowlist(cfg, nodeId, peers);
        return r.ok ? { ok: true } : { ok: false, status: r.status, error: r.error };
      },
    });
    setSaving(false);
    setPlan(null);
    setResult({ ok: outcome.ok, text: outcome.message });
    if (outcome.ok) setDraft(null);
    // Whatever was applied, the Hub's copy is what the page shows next.
    await reread();
  };

  return (
    <section data-testid="node-mcp" style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <SectionTitle title={t("nodeMcp.title")}>
        {access.permissions && !draft ? <PillButton label={t("nodeMcp.edit")} testId="node-mcp-edit" onPress={() => (setDraft(current), setResult(null))} /> : null}
        <PillButton label={t("nodeMcp.refresh")} testId="node-mcp-refresh" onPress={() => void reread()} />
      </SectionTitle>
      {!access.permissions ? <Notice text={access.reason} testId="node-mcp-locked" /> : null}
      <div style={{ display: "grid", gridTemplateColumns: "140px 1fr", gap: "10px 16px", alignItems: "start", fontSize: 13.5, color: c.text }}>
        <div style={{ color: c.textSecondary }}>{t("nodeMcp.mode.label")}</div>
        {draft ? (
          <div role="radiogroup" style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
            {PERMISSION_MODES.map((m) => (
              <PillButton key={m} label={t(`nodeMcp.mode.${m}`)} active={draft.permissionMode === m} testId={`node-mcp-mode-${m}`} onPress={() => edit({ ...draft, permissionMode: m })} />
            ))}
          </div>
        ) : (
          <div data-testid="node-mcp-mode" data-mode={current.permissionMode}>
            <Badge text={t(`nodeMcp.mode.${current.permissionMode}`)} tone={current.permissionMode === "normal" ? "muted" : "warn"} />
          </div>
        )}
        <div style={{ color: c.textSecondary }}>{t("nodeMcp.peers.label")}</div>
        <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
          {draft ? (
            <div style={{ display: "flex", gap: 6 }}>
              <PillButton label={t("nodeMcp.peers.open")} active={draft.peerMode === "unrestricted"} testId="node-mcp-peers-open" onPress={() => edit({ ...draft, peerMode: "unrestricted" })} />
              <PillButton label={t("nodeMcp.peers.only")} active={draft.peerMode === "restricted"} testId="node-mcp-peers-only" onPress={() => edit({ ...draft, peerMode: "restricted" })} />
            </div>
          ) : null}
          {shown.peerMode === "unrestricted" ? (
            <div data-testid="node-mcp-peers" data-count="0" style={{ color: c.textSecondary }}>
              {t("nodeMcp.peers.none")}
            </div>
          ) : (
            <div data-testid="node-mcp-peers" data-count={shown.peers.length} style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              {shown.peers.map((p) => (
                <span key={p} style={{ display: "inline-flex", alignItems: "center", gap: 4, padding: "2px 8px", borderRadius: 10, border: `1px solid ${c.border}`, fontSize: 12.5 }}>
                  {p}
                  {draft ? (
                    <button type="button" aria-label={t("nodeMcp.peers.remove", { peer: p })} onClick={() => edit({ ...draft, peers: draft.peers.filter((x) => x !== p) })} style={{ border: "none", background: "transparent", color: c.textMuted, cursor: "pointer", padding: 0 }}>
                      ×
                    </button>
                  ) : null}
                </span>
              ))}
            </div>
          )}
          {draft && draft.peerMode === "restricted" ? (
            <div style={{ display: "flex", gap: 6, alignItems: "center" }}>
              <input
                data-testid="node-mcp-peer-input"
                value={peerInput}
                placeholder={t("nodeMcp.peers.placeholder")}
                onChange={(e) => setPeerInput(e.target.value)}
                onKeyDown={(e) => e.key === "Enter" && addPeer()}
                style={{ ...fieldStyle(), maxWidth: 260 }}
              />
              <PillButton label={t("nodeMcp.peers.add")} testId="node-mcp-peer-add" onPress={addPeer} />
            </div>
          ) : null}
          {peerError ? <div style={{ fontSize: 12.5, color: c.failed }}>{peerError}</div> : null}
        </div>
      </div>
      {draft && !plan?.ok ? (
        <div style={{ display: "flex", gap: 8 }}>
          <PillButton primary label={t("nodeMcp.save")} testId="node-mcp-save" onPress={() => setPlan(buildNodeMcpEditPlan(current, draft))} />
          <PillButton label={t("nodeMcp.cancel")} testId="node-mcp-cancel" onPress={() => (setDraft(null), setPeerError(""))} />
        </div>
      ) : null}
      {plan && !plan.ok ? <Notice tone="error" text={plan.error} testId="node-mcp-plan-error" /> : null}
      {plan && plan.ok ? (
        <div data-testid="node-mcp-confirm" style={{ border: `1px solid ${c.border}`, borderRadius: 10, padding: "10px 12px", display: "flex", flexDirection: "column", gap: 6, fontSize: 13 }}>
          {plan.steps.length === 0 ? (
            <div>{t("nodeMcp.noChanges")}</div>
          ) : (
            <>
              <div style={{ fontWeight: 600 }}>{t("nodeMcp.confirm")}</div>
              <ul style={{ margin: 0, paddingLeft: 18 }}>
                {plan.changes.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            </>
          )}
          <div style={{ display: "flex", gap: 8 }}>
            {plan.steps.length > 0 ? <PillButton primary label={saving ? t("nodeMcp.saving") : t("nodeMcp.confirmGo")} disabled={saving} testId="node-mcp-confirm-go" onPress={() => void save()} /> : null}
            <PillButton label={t("nodeMcp.cancel")} disabled={saving} onPress={() => setPlan(null)} />
          </div>
        </div>
      ) : null}
      {result ? <Notice tone={result.ok ? "muted" : "error"} text={result.text} testId="node-mcp-result" /> : null}
    </section>
  );
}
