// The card "新节点的 Codex 配置": follow the host's own Codex set-up, or start
// the node with one of the API key configurations this daemon manages.
import { useState, type ReactNode } from "react";
import type { ManagedSnapshot } from "#/features/daemon/providerSnapshot";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { Notice, PillButton } from "#/ui/sectionBits";
import { managedCodexChoices, searchChoices, type ManagedSelection } from "./managedConfig";
import "./texts";

export type ManagedRead = { state: "idle" } | { state: "loading" } | { state: "failed" } | { state: "ready"; snapshot: ManagedSnapshot };

export interface ManagedCodexCardProps {
  managed: boolean;
  onMode(managed: boolean): void;
  read: ManagedRead;
  onRefresh(): void;
  selection: ManagedSelection;
  onSelection(sel: ManagedSelection): void;
  // What the wizard adds below the pickers (the collection of a scanned configuration).
  children?: ReactNode;
}

function Picker({ label, value, values, onPick, testId, display }: { label: string; value: string; values: readonly string[]; onPick(v: string): void; testId: string; display?: (v: string) => string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const shown = searchChoices(values, query);
  return (
    <div data-testid={testId} style={{ display: "flex", flexDirection: "column", gap: 4 }}>
      <span style={{ fontSize: 12.5, color: c.textSecondary }}>{label}</span>
      <div style={{ display: "flex", gap: 6, alignItems: "center", flexWrap: "wrap" }}>
        <button
          type="button"
          data-testid={`${testId}-open`}
          onClick={() => setOpen((v) => !v)}
          style={{ width: 300, maxWidth: "100%", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", textAlign: "left", padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: value ? c.text : c.textMuted, cursor: "pointer", fontSize: 13 }}
        >
          {value ? (display ? display(value) : value) : t("nodeWizard.managed.choose")}
        </button>
        {value ? (
          <button type="button" data-testid={`${testId}-clear`} onClick={() => onPick("")} style={{ border: "none", background: "transparent", color: c.accent, cursor: "pointer", fontSize: 12.5 }}>
            {t("nodeWizard.managed.clear")}
          </button>
        ) : null}
      </div>
      {open ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 4, padding: 6, border: `1px solid ${c.border}`, borderRadius: 8 }}>
          <input data-testid={`${testId}-search`} value={query} placeholder={label} onChange={(e) => setQuery(e.target.value)} style={{ padding: "6px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontSize: 12.5 }} />
          {shown.map((v) => (
            <button
              key={v}
              type="button"
              data-testid={`${testId}-option-${v}`}
              onClick={() => {
                onPick(v);
                setOpen(false);
                setQuery("");
              }}
              style={{ textAlign: "left", border: "none", background: v === value ? c.bg : "transparent", color: c.text, cursor: "pointer", padding: "4px 6px", fontSize: 12.5 }}
            >
              {display ? display(v) : v}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function ManagedCodexCard({ managed, onMode, read, onRefresh, selection, onSelection, children }: ManagedCodexCardProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const choices = read.state === "ready" ? managedCodexChoices(read.snapshot) : [];
  const chosen = choices.find((p) => p.id === selection.providerId) ?? null;
  return (
    <section data-testid="wizard-managed" data-mode={managed ? "managed" : "follow"} style={{ border: `1px solid ${c.border}`, borderRadius: 12, padding: 12, display: "flex", flexDirection: "column", gap: 8, background: c.card, fontSize: 13 }}>
      <strong style={{ color: c.text }}>{t("nodeWizard.managed.title")}</strong>
      {([false, true] as const).map((m) => (
        <label key={String(m)} style={{ display: "flex", gap: 8, color: c.text }}>
          <input type="radio" name="wizard-managed-mode" data-testid={m ? "wizard-managed-use" : "wizard-managed-follow"} checked={managed === m} onChange={() => onMode(m)} />
          {m ? t("nodeWizard.managed.use") : t("nodeWizard.managed.follow")}
        </label>
      ))}
      {managed ? (
        <>
          <span style={{ color: c.textSecondary, fontSize: 12.5 }}>{t("nodeWizard.managed.explain")}</span>
          {read.state === "loading" || read.state === "idle" ? <Notice text={t("nodeWizard.managed.loading")} testId="wizard-managed-loading" /> : null}
          {read.state === "failed" ? (
            <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
              <Notice tone="error" text={t("nodeWizard.managed.unavailable")} testId="wizard-managed-failed" />
              <PillButton label={t("nodeWizard.managed.refresh")} onPress={onRefresh} testId="wizard-managed-refresh" />
            </div>
          ) : null}
          {read.state === "ready" && choices.length === 0 ? <Notice text={t("nodeWizard.managed.empty")} testId="wizard-managed-empty" /> : null}
          {choices.length > 0 ? (
            <>
              <Picker
                label={t("nodeWizard.managed.provider")}
                value={selection.providerId}
                values={choices.map((p) => p.id)}
                display={(id) => {
                  const p = choices.find((x) => x.id === id);
                  return p && p.label !== id ? `${p.label} · ${id}` : id;
                }}
                onPick={(providerId) => {
                  const p = choices.find((x) => x.id === providerId);
                  const only = p?.auths.length === 1 ? p.auths[0] : null;
                  onSelection({ providerId, authId: only?.id ?? "", model: only?.models[0] ?? "" });
                }}
                testId="wizard-managed-provider"
              />
              {chosen ? (
                <>
                  <Picker
                    label={t("nodeWizard.managed.auth")}
                    value={selection.authId}
                    values={chosen.auths.map((a) => a.id)}
                    onPick={(authId) => onSelection({ ...selection, authId, model: chosen.auths.find((a) => a.id === authId)?.models[0] ?? "" })}
                    testId="wizard-managed-auth"
                  />
                  <Picker label={t("nodeWizard.managed.model")} value={selection.model} values={chosen.auths.find((a) => a.id === selection.authId)?.models ?? []} onPick={(model) => onSelection({ ...selection, model })} testId="wizard-managed-model" />
                </>
              ) : null}
            </>
          ) : null}
          {children}
        </>
      ) : null}
    </section>
  );
}
