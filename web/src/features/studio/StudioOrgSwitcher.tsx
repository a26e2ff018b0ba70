// The organisation switcher: all teams, then the department tree, searchable.
import { useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { searchOrgOptions, type StudioOrgOption } from "./studioModel";

export function StudioOrgSwitcher({ options, selected, onSelect }: { options: StudioOrgOption[]; selected: string; onSelect(id: string): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState("");
  const shown = searchOrgOptions(options, query);
  return (
    <div style={{ position: "relative" }}>
      <button type="button" data-testid="studio-org-switch" aria-expanded={open} onClick={() => setOpen(!open)} style={{ whiteSpace: "nowrap", padding: "5px 12px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontSize: 12.5, fontFamily: "inherit", cursor: "pointer" }}>
        {t("studio.org.switch")} ▾
      </button>
      {open ? (
        <div data-testid="studio-org-menu" style={{ position: "absolute", top: "calc(100% + 6px)", left: 0, zIndex: 20, width: 280, maxHeight: 360, overflowY: "auto", padding: 8, borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, boxShadow: "0 8px 24px rgba(0,0,0,.14)" }}>
          <input autoFocus value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t("studio.org.search")} style={{ width: "100%", boxSizing: "border-box", padding: "6px 8px", marginBottom: 6, borderRadius: 6, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 12.5 }} />
          {shown.length === 0 ? <div style={{ padding: 8, fontSize: 12.5, color: c.textSecondary }}>{t("studio.org.none")}</div> : null}
          {shown.map((o) => (
            <button
              key={o.id}
              type="button"
              data-testid="studio-org-option"
              data-id={o.id}
              aria-pressed={o.id === selected}
              onClick={() => {
                onSelect(o.id);
                setOpen(false);
                setQuery("");
              }}
              style={{ display: "flex", width: "100%", gap: 8, padding: `6px 8px 6px ${8 + o.depth * 14}px`, border: "none", borderRadius: 6, background: o.id === selected ? `color-mix(in srgb, ${c.accent} 12%, transparent)` : "transparent", color: c.text, fontSize: 12.5, fontFamily: "inherit", cursor: "pointer", textAlign: "left" }}
            >
              <span style={{ flex: 1, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }} title={o.pathLabel}>
                {o.name}
              </span>
              <span style={{ color: c.textMuted }}>{o.memberCount}</span>
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
