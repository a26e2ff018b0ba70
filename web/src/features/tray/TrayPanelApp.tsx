// The tray panel page ("?tray=1"): the tray's entries, and the user's choice
// sent back to the shell. No account, polls or shortcuts run here; only the
// theme follows the other windows.
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import { useTranslation } from "#/i18n/translate";
import { followDesktopThemeStorage } from "#/platform/appearance/followStorage";
import { theme } from "#/platform/appearance/theme";
import { event, invoke, isDesktopShell } from "#/platform/bridge";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { trayPanelRows, type TrayPanelRow } from "./panelRows";
import "./texts";

const subscribeTheme = (l: () => void) => theme.onThemeChange(l);

function useThemeKey(): string {
  return useSyncExternalStore(subscribeTheme, theme.themeVisualKey);
}

// Text on the red badge and on the avatar's fill.
const BADGE_RED = "#e5484d";

function Avatar({ alias }: { alias: string }) {
  const c = theme.colors;
  const first = Array.from(alias)[0]?.toUpperCase() ?? "";
  return (
    <span
      aria-hidden="true"
      style={{
        flex: "0 0 32px",
        width: 32,
        height: 32,
        borderRadius: 16,
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        background: c.accent,
        color: theme.themeMode() === "dark" ? "#141210" : "#ffffff",
        fontSize: 14,
        fontWeight: 600,
      }}
    >
      {first}
    </span>
  );
}

function Row({ row, onOpen }: { row: TrayPanelRow; onOpen: (alias: string) => void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  return (
    <li style={{ listStyle: "none" }}>
      <button
        type="button"
        data-testid="tray-panel-row"
        data-alias={row.alias}
        aria-label={t("tray.openChatLabel", { alias: row.alias }) + row.badge.label}
        onClick={() => onOpen(row.alias)}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        style={{
          display: "flex",
          alignItems: "center",
          gap: 10,
          width: "100%",
          padding: "8px 12px",
          border: "none",
          borderRadius: 10,
          background: hover ? (theme.themeMode() === "dark" ? "rgba(255,255,255,0.06)" : "rgba(24,24,27,0.05)") : "transparent",
          color: c.text,
          font: "inherit",
          textAlign: "left",
          cursor: "pointer",
        }}
      >
        <Avatar alias={row.alias} />
        <span style={{ flex: 1, minWidth: 0, fontSize: 14, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{row.alias}</span>
        <span
          aria-hidden="true"
          style={{
            minWidth: 20,
            height: 20,
            padding: "0 6px",
            boxSizing: "border-box",
            borderRadius: 10,
            background: BADGE_RED,
            color: "#ffffff",
            fontSize: 12,
            fontWeight: 600,
            lineHeight: "20px",
            textAlign: "center",
          }}
        >
          {row.badge.text}
        </span>
      </button>
    </li>
  );
}

export function TrayPanelApp() {
  const { t } = useTranslation();
  useThemeKey();
  const c = theme.colors;
  const [rows, setRows] = useState<TrayPanelRow[]>([]);
  const [dismissing, setDismissing] = useState(false);

  useEffect(() => followDesktopThemeStorage(), []);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    let off: (() => void) | null = null;
    invoke<unknown>("tray_panel_model")
      .then((items) => live && setRows(trayPanelRows(items)))
      .catch((error) => console.warn("tray panel model failed", error))
      .then(() => (live ? event.listen<unknown>("tray-model", (e) => setRows(trayPanelRows(e.payload))) : null))
      .then(
        (unlisten) => {
          if (!unlisten) return;
          if (live) off = unlisten;
          else unlisten();
        },
        (error) => console.warn("tray panel listen failed", error),
      );
    return () => {
      live = false;
      off?.();
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      invoke("tray_panel_hide").catch((error) => console.warn("tray panel hide failed", error));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const open = useCallback((alias: string) => {
    invoke("tray_open_chat", { alias }).catch((error) => console.warn("tray open chat failed", error));
  }, []);

  const dismissAll = useCallback(() => {
    setDismissing(true);
    invoke("tray_dismiss_all")
      .catch((error) => console.warn("tray dismiss all failed", error))
      .finally(() => setDismissing(false));
  }, []);

  return (
    <div
      data-testid="tray-panel"
      style={{
        position: "fixed",
        inset: 0,
        display: "flex",
        flexDirection: "column",
        background: c.card,
        color: c.text,
        fontFamily: UI_FONT_FAMILY,
        boxSizing: "border-box",
      }}
    >
      <header style={{ display: "flex", alignItems: "center", gap: 8, height: 48, padding: "0 12px 0 16px", borderBottom: `1px solid ${c.border}`, flex: "0 0 auto" }}>
        <span style={{ flex: 1, fontSize: 15, fontWeight: 700, letterSpacing: 0.2 }}>{t("tray.productName")}</span>
        {rows.length > 0 && (
          <button
            type="button"
            data-testid="tray-panel-dismiss-all"
            aria-label={t("tray.dismissAllLabel")}
            disabled={dismissing}
            onClick={dismissAll}
            style={{
              padding: "4px 8px",
              border: "none",
              borderRadius: 8,
              background: "transparent",
              color: dismissing ? c.textMuted : c.accent,
              font: "inherit",
              fontSize: 13,
              cursor: dismissing ? "default" : "pointer",
            }}
          >
            {t("tray.dismissAll")}
          </button>
        )}
      </header>
      {rows.length === 0 ? (
        <div data-testid="tray-panel-empty" style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center", fontSize: 13, color: c.textSecondary }}>
          {t("tray.empty")}
        </div>
      ) : (
        <ul style={{ flex: 1, margin: 0, padding: 6, overflowY: "auto", display: "flex", flexDirection: "column", gap: 2 }}>
          {rows.map((row) => (
            <Row key={row.alias} row={row} onOpen={open} />
          ))}
        </ul>
      )}
    </div>
  );
}
