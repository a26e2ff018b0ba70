// Takes an API-key configuration a Codex node of this daemon already uses
// into the daemon's managed providers. The key itself never leaves that
// machine: the write names the source node, and the daemon copies it there.
// The node wizard uses the same form to take a configuration in before it
// creates a node.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { PillButton } from "#/ui/sectionBits";
import { buildCollectWrite, collectDefaults, type CollectForm } from "./providerForms";
import type { WriteReceipt } from "./providerRunners";
import { collectableSources, hasCredential, type ManagedSnapshot } from "./providerSnapshot";
import { FormField, ProviderSection, ReceiptLine } from "./providerUi";
import { useProviderWrite } from "./useProviderWrite";
import "./providerTexts";

export interface CollectedEntry {
  providerId: string;
  authId: string;
  model: string;
}

export interface CollectApiKeyFormProps {
  cfg: HubConfig;
  daemonId: string;
  // The daemon's ready snapshot; null while it is not known.
  snapshot: ManagedSnapshot | null;
  // After each attempt: the receipt, and on a confirmed save the entry the
  // read-back shows (the snapshot in the receipt is the newer one).
  onDone?(receipt: WriteReceipt, collected: CollectedEntry | null): void;
}

// The caller gets the newer snapshot through `onDone`.
const ignoreSaved = () => {};
const EMPTY: CollectForm = { sourceNodeId: "", providerId: "", authId: "", label: "" };

export function CollectApiKeyForm({ cfg, daemonId, snapshot, onDone }: CollectApiKeyFormProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [form, setForm] = useState<CollectForm>(EMPTY);
  const [query, setQuery] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState<{ field: keyof CollectForm; code: string } | null>(null);
  const write = useProviderWrite(cfg, daemonId, ignoreSaved);
  const receipt = write.receipt;

  const sources = collectableSources(snapshot);
  const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
  const shown = sources.filter((s) => words.every((w) => `${s.alias} ${s.providerId} ${s.model}`.toLowerCase().includes(w)));
  const pick = (nodeId: string) => {
    const source = sources.find((s) => s.nodeId === nodeId);
    setForm({ sourceNodeId: nodeId, label: source?.providerId ?? "", ...collectDefaults(source?.providerId ?? "", snapshot) });
    setError(null);
  };

  const ask = () => {
    const built = buildCollectWrite(form, snapshot);
    if (!built.ok) return setError({ field: built.field, code: built.code });
    setError(null);
    setConfirming(true);
  };

  const submit = async () => {
    setConfirming(false);
    const built = buildCollectWrite(form, snapshot);
    if (!built.ok || !snapshot) return;
    const source = sources.find((s) => s.nodeId === form.sourceNodeId);
    const entry: CollectedEntry = { providerId: form.providerId.trim(), authId: form.authId.trim(), model: source?.model ?? "" };
    // Saved only when the read-back holds the collected entry.
    const result = await write.run(snapshot, built.provider, (next) => hasCredential(next, entry.providerId, entry.authId));
    if (!result) return;
    if (result.kind === "saved") setForm(EMPTY);
    onDone?.(result, result.kind === "saved" ? entry : null);
  };

  const err = (field: keyof CollectForm) => (error?.field === field ? t(`daemon.provider.error.${error.code}`) : undefined);
  return (
    <ProviderSection title={t("daemon.provider.collect.title")} intro={t("daemon.provider.collect.intro")} testId="daemon-collect">
      {sources.length === 0 ? (
        <span data-testid="daemon-collect-none" style={{ fontSize: 12.5, color: c.textSecondary }}>
          {t("daemon.provider.collect.none")}
        </span>
      ) : (
        <>
          <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("daemon.provider.collect.source")}</span>
          <input
            data-testid="daemon-collect-search"
            value={query}
            placeholder={t("daemon.provider.collect.search")}
            onChange={(e) => setQuery(e.target.value)}
            style={{ padding: "6px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontSize: 13, fontFamily: UI_FONT_FAMILY }}
          />
          <div role="radiogroup" style={{ border: `1px solid ${c.border}`, borderRadius: 10, overflow: "hidden", maxHeight: 220, overflowY: "auto" }}>
            {shown.map((s) => {
              const on = s.nodeId === form.sourceNodeId;
              return (
                <button
                  key={s.nodeId}
                  type="button"
                  role="radio"
                  aria-checked={on}
                  data-testid="daemon-collect-source"
                  data-node={s.nodeId}
                  onClick={() => pick(s.nodeId)}
                  style={{ display: "flex", justifyContent: "space-between", gap: 10, width: "100%", padding: "8px 12px", border: "none", borderBottom: `1px solid ${c.border}`, background: on ? c.bg : "transparent", boxShadow: on ? `inset 3px 0 0 ${c.accent}` : "none", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, textAlign: "left", cursor: "pointer" }}
                >
                  <span style={{ fontWeight: 600 }}>{s.alias}</span>
                  <span style={{ color: c.textSecondary }}>{`${s.providerId} · ${s.model}`}</span>
                </button>
              );
            })}
          </div>
          {err("sourceNodeId") ? <ReceiptLine text={err("sourceNodeId")!} tone="error" testId="daemon-collect-source-error" /> : null}
          <div style={{ display: "grid", gridTemplateColumns: "repeat(auto-fit, minmax(180px, 1fr))", gap: 10 }}>
            <FormField label={t("daemon.provider.collect.providerId")} value={form.providerId} onChange={(v) => setForm({ ...form, providerId: v })} testId="daemon-collect-provider" error={err("providerId")} />
            <FormField label={t("daemon.provider.collect.authId")} value={form.authId} onChange={(v) => setForm({ ...form, authId: v })} testId="daemon-collect-auth" error={err("authId")} />
            <FormField label={t("daemon.provider.collect.label")} value={form.label} onChange={(v) => setForm({ ...form, label: v })} testId="daemon-collect-label" error={err("label")} />
          </div>
          <div>
            <PillButton primary label={t("daemon.provider.collect.submit")} onPress={ask} disabled={receipt === "pending" || !snapshot} testId="daemon-collect-submit" />
          </div>
        </>
      )}
      {confirming ? (
        <div role="dialog" data-testid="daemon-collect-confirm" style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.bg, padding: 12, display: "flex", flexDirection: "column", gap: 8 }}>
          <span style={{ fontSize: 13, lineHeight: 1.6, color: c.text }}>{t("daemon.provider.collect.confirm")}</span>
          <div style={{ display: "flex", gap: 8 }}>
            <PillButton primary label={t("daemon.provider.collect.confirmGo")} onPress={() => void submit()} testId="daemon-collect-confirm-go" />
            <PillButton label={t("daemon.provider.cancel")} onPress={() => setConfirming(false)} testId="daemon-collect-cancel" />
          </div>
        </div>
      ) : null}
      {receipt ? <ReceiptLine text={t(`daemon.provider.receipt.${receipt}`)} tone={receipt === "saved" ? "ok" : receipt === "pending" ? "pending" : "error"} testId="daemon-collect-receipt" /> : null}
    </ProviderSection>
  );
}
