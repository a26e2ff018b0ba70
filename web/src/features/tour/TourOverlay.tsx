// The open tour: the window dimmed around a lit frame, and the card that
// explains what the frame shows. Used by the rail's help button and by the
// entry frame before sign-in.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { createPortal } from "react-dom";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { cardExtra, HUB_SECTIONS, type NetworkRole } from "./cardContent";
import { placeCard } from "./cardPlacement";
import { tourKeyAction } from "./keys";
import type { StepKey } from "./steps";
import { currentStepIndex, ENTRY_PAGES, frameRect } from "./tourPlan";
import { useTourSteps } from "./useTourSteps";
import "./texts";

export interface TourOverlayProps {
  open: boolean;
  page: string;
  // Whether there is a Hub account whose sections Hub steps may name.
  hubAccount: boolean;
  role?: NetworkRole;
  onClose(): void;
  // Opens a Hub section by its screen name (network owners only).
  onOpenSection?(screen: string): void;
}

const DEFAULT_CARD_HEIGHT = 240;

function prefersReducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

function buttonStyle(primary: boolean): CSSProperties {
  const c = theme.colors;
  return {
    height: 32,
    padding: "0 14px",
    borderRadius: 8,
    border: primary ? "none" : `1px solid ${c.border}`,
    background: primary ? c.accent : "transparent",
    color: primary ? c.bg : c.text,
    font: "inherit",
    fontSize: 13,
    fontWeight: primary ? 600 : 500,
    cursor: "pointer",
    whiteSpace: "nowrap",
  };
}

export function TourOverlay({ open, page, hubAccount, role = "checking", onClose: close, onOpenSection }: TourOverlayProps) {
  const { t } = useTranslation();
  const layout = useTourSteps(open, page, hubAccount);
  const [current, setCurrent] = useState<StepKey | null>(null);
  const [cardHeight, setCardHeight] = useState(DEFAULT_CARD_HEIGHT);
  const cardRef = useRef<HTMLElement>(null);
  const nextRef = useRef<HTMLButtonElement>(null);
  const steps = layout?.steps ?? [];
  const index = currentStepIndex(steps, current);
  const step = steps[index];
  const count = steps.length;

  // The next opening starts at the first step again.
  const onClose = () => {
    setCurrent(null);
    close();
  };
  const go = (to: number) => {
    if (to < 0) return;
    if (to >= count) return onClose();
    setCurrent(steps[to].key);
  };

  const keyRef = useRef({ index, count, go, onClose });
  useEffect(() => {
    keyRef.current = { index, count, go, onClose };
  });
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      const action = tourKeyAction(e);
      if (!action) return;
      e.preventDefault();
      e.stopPropagation();
      const k = keyRef.current;
      if (action === "close") k.onClose();
      else k.go(action === "next" ? k.index + 1 : k.index - 1);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [open]);

  useEffect(() => {
    if (open && step) nextRef.current?.focus({ preventScroll: true });
  }, [open, step]);

  useLayoutEffect(() => {
    const h = cardRef.current?.offsetHeight;
    if (h && h !== cardHeight) setCardHeight(h);
  }, [open, layout, step, cardHeight, role]);

  if (!open || !layout || !step) return null;
  const rect = layout.rects[index];
  if (!rect) return null;
  const c = theme.colors;
  const dark = theme.themeMode() === "dark";
  const frame = frameRect(rect, step.key);
  const entry = ENTRY_PAGES.has(page);
  const place = placeCard(frame, layout.view, entry, cardHeight);
  const motion = prefersReducedMotion() ? undefined : "left 220ms ease, top 220ms ease, width 220ms ease, height 220ms ease";
  const extra = cardExtra(steps, index, page, hubAccount, role);
  const last = index === count - 1;

  const sectionButtons = (key: "providers" | "tokens" | "env") =>
    HUB_SECTIONS[key].map((screen) => (
      <button
        key={screen}
        type="button"
        data-testid={`tour-open-${screen}`}
        style={{ ...buttonStyle(false), height: 28, fontSize: 12 }}
        onClick={() => {
          onClose();
          onOpenSection?.(screen);
        }}
      >
        {t("tour.openSection", { section: t(`tour.section.${screen}`) })}
      </button>
    ));

  return createPortal(
    <div
      data-testid="tour-overlay"
      data-step={step.key}
      role="dialog"
      aria-modal="true"
      aria-label={t("tour.label")}
      style={{ position: "fixed", inset: 0, zIndex: 1000, fontFamily: UI_FONT_FAMILY }}
    >
      <div
        data-testid="tour-frame"
        aria-hidden="true"
        style={{
          position: "fixed",
          left: frame.left,
          top: frame.top,
          width: frame.width,
          height: frame.height,
          boxSizing: "border-box",
          borderRadius: 10,
          border: `2px solid ${c.accent}`,
          boxShadow: `0 0 0 100vmax rgba(6, 10, 24, ${dark ? 0.67 : 0.46})`,
          transition: motion,
          pointerEvents: "none",
        }}
      />
      <section
        ref={cardRef}
        data-testid="tour-card"
        aria-live="polite"
        style={{
          position: "fixed",
          ...place,
          boxSizing: "border-box",
          padding: "16px 18px 14px",
          borderRadius: 14,
          background: c.card,
          color: c.text,
          border: `1px solid ${c.border}`,
          boxShadow: "0 18px 48px rgba(0, 0, 0, 0.28)",
          display: "flex",
          flexDirection: "column",
          gap: 10,
        }}
      >
        <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
          <span data-testid="tour-counter" style={{ fontSize: 12, color: c.textSecondary, whiteSpace: "nowrap" }}>
            {t("tour.counter", { n: index + 1, count })}
          </span>
          <div aria-hidden="true" style={{ display: "flex", gap: 4, flex: 1 }}>
            {steps.map((s, i) => (
              <span key={s.key} style={{ flex: 1, height: 3, borderRadius: 2, background: i <= index ? c.accent : c.border }} />
            ))}
          </div>
        </div>
        <h2 style={{ margin: 0, fontSize: 16, fontWeight: 700, lineHeight: 1.35 }}>{t(`tour.step.${step.key}.title`)}</h2>
        <p style={{ margin: 0, fontSize: 13, lineHeight: 1.6, color: c.textSecondary }}>{t(`tour.step.${step.key}.body`)}</p>
        {extra?.kind === "hub" ? (
          <div data-testid="tour-hub" style={{ display: "flex", flexDirection: "column", gap: 8, fontSize: 12 }}>
            <span style={{ color: c.textMuted }}>{t("tour.location", { section: t(`tour.section.${HUB_SECTIONS[extra.step][0]}`) })}</span>
            {extra.role === "checking" ? (
              <span style={{ color: c.textSecondary }}>{t("tour.checkingRole")}</span>
            ) : extra.role === "owner" ? (
              <div style={{ display: "flex", flexWrap: "wrap", gap: 6 }}>{sectionButtons(extra.step)}</div>
            ) : (
              <span style={{ color: c.textSecondary }}>{t(extra.step === "providers" ? "tour.askOwner.providers" : "tour.askOwner.other")}</span>
            )}
          </div>
        ) : extra?.kind === "jump" ? (
          <div style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12, color: c.textSecondary }}>
            <span>{t("tour.jumpTo")}</span>
            {(["providers", "tokens"] as const).map((key) => (
              <button key={key} type="button" data-testid={`tour-jump-${key}`} style={{ ...buttonStyle(false), height: 26, fontSize: 12 }} onClick={() => setCurrent(key)}>
                {t(`tour.jump.${key}`)}
              </button>
            ))}
          </div>
        ) : extra?.kind === "hint" ? (
          <span data-testid="tour-hint" style={{ fontSize: 12, color: c.textMuted }}>
            {t(extra.text)}
          </span>
        ) : null}
        <div style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 2 }}>
          <button type="button" data-testid="tour-skip" onClick={onClose} style={{ ...buttonStyle(false), border: "none", padding: "0 4px", color: c.textSecondary }}>
            {t("tour.skip")}
          </button>
          <div style={{ flex: 1 }} />
          {index > 0 ? (
            <button type="button" data-testid="tour-back" onClick={() => go(index - 1)} style={buttonStyle(false)}>
              {t("tour.back")}
            </button>
          ) : null}
          <button ref={nextRef} type="button" data-testid="tour-next" onClick={() => go(index + 1)} style={buttonStyle(true)}>
            {t(last ? "tour.done" : "tour.next")}
          </button>
        </div>
      </section>
    </div>,
    document.body,
  );
}
