import type { ReactNode } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { ENTRY_CARD_WIDTH, ENTRY_WIDE_CARD_WIDTH, type EntryLayout } from "./entryLayout";
import { cardShadow, onAccent, screenFont, tint } from "./entryStyle";
import "./entryTexts";
import { BrandMark } from "#/ui/BrandMark";
import { CompassIcon, EntryIllustration } from "./icons";

export interface EntryFrameProps {
  layout: EntryLayout;
  page: "welcome" | "login";
  onOpenTour?: () => void;
  // Takes the wide form's left panel instead of the brand (the address guide).
  aside?: ReactNode;
  testId?: string;
  children: ReactNode;
}

export function EntryFrame({ layout, page, onOpenTour, aside, testId, children }: EntryFrameProps) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const { wide, tight } = layout;
  const english = language === "en";
  const showTour = !!onOpenTour && layout.tourFits;
  const brandInPanel = wide && !aside;
  const tagline = page === "welcome" && !showTour;

  const header =
    !brandInPanel || tagline || showTour ? (
      <header style={{ display: "flex", alignItems: "center", gap: 12, minHeight: 32 }}>
        {!brandInPanel && <BrandMark size={tight ? 30 : 34} accent={c.accent} ink={onAccent()} />}
        <div style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column" }}>
          {!brandInPanel && <span style={{ fontSize: 16, fontWeight: 700, letterSpacing: 0.2, color: c.text }}>{t("entry.brandName")}</span>}
          {tagline && (
            <span data-testid="entry-tagline" style={{ fontSize: 12, color: c.textSecondary }}>
              {t("entry.tagline")}
            </span>
          )}
        </div>
        {showTour && (
          <button
            type="button"
            data-testid="entry-tour"
            onClick={onOpenTour}
            style={{
              display: "inline-flex",
              alignItems: "center",
              gap: 6,
              height: 30,
              padding: "0 12px",
              borderRadius: 999,
              border: `1px solid ${c.border}`,
              background: "transparent",
              color: c.textSecondary,
              font: "inherit",
              fontSize: 12,
              cursor: "pointer",
              whiteSpace: "nowrap",
            }}
          >
            <CompassIcon size={15} color={c.accent} />
            {t("entry.tour")}
          </button>
        )}
      </header>
    ) : null;

  return (
    <main
      lang={english ? "en" : "zh-CN"}
      data-testid={testId}
      data-entry-wide={wide}
      data-entry-tight={tight}
      style={{
        ...screenFont,
        boxSizing: "border-box",
        flex: 1,
        width: "100%",
        height: "100%",
        display: "flex",
        overflow: "auto",
        padding: tight ? 12 : 32,
        color: c.text,
        // The CJK face comes first and draws ’ “ ” full width; in English
        // its proportional forms keep "team’s" one word.
        fontFeatureSettings: english ? '"pwid"' : undefined,
      }}
    >
      <div
        style={{
          boxSizing: "border-box",
          margin: "auto",
          width: "100%",
          maxWidth: wide ? ENTRY_WIDE_CARD_WIDTH : ENTRY_CARD_WIDTH,
          display: "flex",
          background: c.card,
          border: `1px solid ${c.border}`,
          borderRadius: tight ? 14 : 18,
          boxShadow: cardShadow(),
          overflow: "hidden",
        }}
      >
        {wide && (
          <aside
            style={{
              boxSizing: "border-box",
              flex: 1,
              minWidth: 0,
              display: "flex",
              flexDirection: "column",
              padding: tight ? "28px 32px" : "40px 40px",
              background: `linear-gradient(160deg, ${tint(c.accent, 0.13)} 0%, ${tint(c.accent, 0.03)} 100%)`,
              borderRight: `1px solid ${c.border}`,
            }}
          >
            {aside ?? <BrandPanel tight={tight} />}
          </aside>
        )}
        <div
          style={{
            boxSizing: "border-box",
            flex: wide ? `0 0 ${ENTRY_CARD_WIDTH}px` : 1,
            minWidth: 0,
            display: "flex",
            flexDirection: "column",
            gap: tight ? 14 : 22,
            padding: tight ? "20px 20px 22px" : "32px 36px 34px",
          }}
        >
          {header}
          <div style={{ flex: 1, display: "flex", flexDirection: "column", justifyContent: wide ? "center" : "flex-start", gap: tight ? 14 : 22 }}>{children}</div>
        </div>
      </div>
    </main>
  );
}

function BrandPanel({ tight }: { tight: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div data-testid="entry-brand" style={{ flex: 1, display: "flex", flexDirection: "column", gap: tight ? 16 : 24 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 12 }}>
        <BrandMark size={40} accent={c.accent} ink={onAccent()} />
        <span style={{ fontSize: 22, fontWeight: 700, letterSpacing: 0.3 }}>{t("entry.brandName")}</span>
      </div>
      <div style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center", padding: tight ? "0" : "8px 0" }}>
        <EntryIllustration
          width={tight ? 260 : 320}
          colors={{ accent: c.accent, card: c.card, border: c.border, muted: c.textMuted, soft: tint(c.accent, 0.09) }}
        />
      </div>
      <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        <h2 style={{ margin: 0, fontSize: 22, lineHeight: 1.3, fontWeight: 700 }}>{t("entry.brandHeadline")}</h2>
        <p style={{ margin: 0, fontSize: 14, color: c.textSecondary }}>{t("entry.brandBody")}</p>
      </div>
    </div>
  );
}
