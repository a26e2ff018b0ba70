// The model chooser: a floating palette on wide windows, a sheet from the
// bottom on phones. Models grouped by provider, searchable from 8 models,
// with a typed id for one the list does not hold.
import { useEffect, useMemo, useRef, useState } from "react";
import { useAppLayout } from "#/features/shell/layout";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { validateModelId } from "./modelChoices";
import { paletteView, type PaletteModel } from "./palette";
import "./texts";

export interface ModelPaletteProps {
  models: readonly PaletteModel[] | null;
  error?: string | null;
  current: string;
  note?: string | null;
  onPick(model: string): void;
  onClose(): void;
}

export function ModelPalette({ models, error, current, note, onPick, onClose }: ModelPaletteProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const phone = useAppLayout() === "phone";
  const [query, setQuery] = useState("");
  const [typed, setTyped] = useState("");
  const [typedError, setTypedError] = useState<string | null>(null);
  const view = useMemo(() => paletteView({ models, current, query, error }), [models, current, query, error]);
  const searchRef = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  const submitTyped = () => {
    const check = validateModelId(typed, current);
    if (!check.ok) return setTypedError(check.error);
    onPick(check.id);
  };

  const firstProvider = view.status === "ready" ? view.groups.find((g) => g.provider !== "其他")?.provider : undefined;
  const panel = (
    <div
      role="dialog"
      aria-label={t("nodeModel.editor.choose")}
      data-testid="node-model-palette"
      data-layout={phone ? "sheet" : "palette"}
      onClick={(e) => e.stopPropagation()}
      style={{
        background: c.card,
        color: c.text,
        fontFamily: UI_FONT_FAMILY,
        border: `1px solid ${c.border}`,
        borderRadius: phone ? "14px 14px 0 0" : 12,
        boxShadow: "0 12px 40px rgba(0,0,0,0.22)",
        width: phone ? "100%" : 520,
        maxHeight: phone ? "78vh" : "70vh",
        display: "flex",
        flexDirection: "column",
        overflow: "hidden",
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 14px", borderBottom: `1px solid ${c.border}` }}>
        <strong style={{ flex: 1, fontSize: 14 }}>{t("nodeModel.editor.choose")}</strong>
        <button type="button" data-testid="node-model-palette-close" onClick={onClose} style={{ border: "none", background: "transparent", color: c.textSecondary, cursor: "pointer", fontSize: 13, fontFamily: "inherit" }}>
          {t("nodeModel.editor.close")}
        </button>
      </div>
      {view.status === "ready" && view.searchable ? (
        <div style={{ padding: "10px 14px 0" }}>
          <input
            ref={searchRef}
            autoFocus
            data-testid="node-model-palette-search"
            value={query}
            placeholder={t("nodeModel.editor.search")}
            onChange={(e) => setQuery(e.target.value)}
            style={{ width: "100%", boxSizing: "border-box", padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 13 }}
          />
        </div>
      ) : null}
      {note ? <div style={{ padding: "8px 14px 0", fontSize: 12, color: c.textSecondary, lineHeight: 1.5 }}>{note}</div> : null}
      <div style={{ overflowY: "auto", padding: "6px 8px 10px", flex: 1 }}>
        {view.status === "loading" ? <div style={{ padding: 12, fontSize: 12.5, color: c.textMuted }}>{t("nodeModel.editor.v2Loading")}</div> : null}
        {view.status === "error" ? <div style={{ padding: 12, fontSize: 12.5, color: c.failed }}>{view.error}</div> : null}
        {view.status === "ready" ? (
          <>
            <div data-testid="node-model-palette-total" style={{ padding: "4px 8px", fontSize: 11.5, color: c.textMuted }}>
              {t("nodeModel.editor.total", { n: view.total, m: view.providerCount })}
            </div>
            {view.groups.length === 0 ? <div style={{ padding: 12, fontSize: 12.5, color: c.textMuted }}>{t("nodeModel.editor.noMatch")}</div> : null}
            {view.groups.map((g) => (
              <div key={g.provider} data-testid="node-model-group" data-provider={g.provider} style={{ padding: "6px 0" }}>
                <div style={{ padding: "2px 8px", fontSize: 11.5, fontWeight: 600, color: g.current ? c.accent : c.textSecondary }}>
                  {t(g.current ? "nodeModel.editor.groupCurrent" : "nodeModel.editor.groupTitle", { provider: g.provider, n: g.models.length })}
                </div>
                {g.models.map((m) => {
                  const isCurrent = m.key === current;
                  return (
                    <button
                      key={m.key}
                      type="button"
                      data-testid="node-model-item"
                      data-key={m.key}
                      data-current={isCurrent ? "1" : "0"}
                      disabled={isCurrent}
                      onClick={() => onPick(m.key)}
                      style={{
                        display: "flex",
                        width: "100%",
                        textAlign: "left",
                        gap: 8,
                        alignItems: "center",
                        padding: "7px 10px",
                        border: "none",
                        borderRadius: 8,
                        background: isCurrent ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent",
                        color: c.text,
                        fontFamily: "inherit",
                        fontSize: 13,
                        cursor: isCurrent ? "default" : "pointer",
                      }}
                    >
                      <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{m.name && m.name !== m.key ? `${m.name}` : m.key}</span>
                      {m.name && m.name !== m.key ? <span style={{ fontSize: 11.5, color: c.textMuted }}>{m.key}</span> : null}
                      {isCurrent ? <span style={{ fontSize: 11.5, color: c.accent }}>✓</span> : null}
                    </button>
                  );
                })}
              </div>
            ))}
          </>
        ) : null}
      </div>
      <div style={{ borderTop: `1px solid ${c.border}`, padding: "10px 14px", display: "flex", flexDirection: "column", gap: 6 }}>
        <div style={{ display: "flex", gap: 8 }}>
          <input
            data-testid="node-model-typed"
            value={typed}
            placeholder={firstProvider ? t("nodeModel.editor.typedFor", { provider: firstProvider }) : view.status === "ready" && view.total > 0 ? t("nodeModel.editor.typed") : t("nodeModel.editor.typedPlain")}
            onChange={(e) => {
              setTyped(e.target.value);
              setTypedError(null);
            }}
            onKeyDown={(e) => {
              if (e.key === "Enter") submitTyped();
            }}
            style={{ flex: 1, minWidth: 0, padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 13 }}
          />
          <button
            type="button"
            data-testid="node-model-typed-save"
            onClick={submitTyped}
            style={{ padding: "6px 14px", borderRadius: 8, border: `1px solid ${c.accent}`, background: c.accent, color: "#fff", fontFamily: "inherit", fontSize: 12.5, fontWeight: 600, cursor: "pointer" }}
          >
            {t("nodeModel.editor.save")}
          </button>
        </div>
        {typedError ? (
          <div role="alert" data-testid="node-model-typed-error" style={{ fontSize: 12, color: c.failed }}>
            {typedError}
          </div>
        ) : null}
      </div>
    </div>
  );

  return (
    <div
      data-testid="node-model-palette-backdrop"
      onClick={onClose}
      style={{ position: "fixed", inset: 0, zIndex: 60, background: "rgba(0,0,0,0.28)", display: "flex", alignItems: phone ? "flex-end" : "flex-start", justifyContent: "center", paddingTop: phone ? 0 : "12vh" }}
    >
      {panel}
    </div>
  );
}
