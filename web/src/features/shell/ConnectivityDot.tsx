// The Hub connectivity dot: at the rail's foot, or in the phone layout's
// top right corner. Pressing it runs every waiting poll at once.
import { useEffect, useState, useSyncExternalStore } from "react";
import { bannerText, connectivityState, connectivityVersion, recentReadSamples, requestReconnect, slowReadDetail, subscribeConnectivity } from "#/hub/connectivity";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { INDICATOR_TIP_MS, indicatorKind } from "./indicator";
import "./texts";

export function useConnectivity() {
  useSyncExternalStore(subscribeConnectivity, connectivityVersion, connectivityVersion);
  return connectivityState();
}

export function ConnectivityDot({ placement }: { placement: "rail" | "corner" }) {
  const { t } = useTranslation();
  const state = useConnectivity();
  const kind = indicatorKind(state);
  // When the tip opened: its banner text speaks of that moment.
  const [hoverAt, setHoverAt] = useState<number | null>(null);
  const [pressedAt, setPressedAt] = useState<number | null>(null);

  useEffect(() => {
    if (pressedAt === null) return;
    const timer = setTimeout(() => setPressedAt(null), INDICATOR_TIP_MS);
    return () => clearTimeout(timer);
  }, [pressedAt]);

  if (!kind) return null;
  const c = theme.colors;
  const colour = kind === "offline" ? c.failed : c.blocked;
  const lines = [bannerText(state, pressedAt ?? hoverAt ?? 0) ?? t("shell.reconnecting")];
  if (kind === "offline" && pressedAt !== null) lines.push(t("shell.retried"));
  const detail = slowReadDetail(state, recentReadSamples());
  if (detail) lines.push(detail);
  const tipShown = hoverAt !== null || pressedAt !== null;

  return (
    <div style={{ position: "relative", display: "flex", justifyContent: "center" }}>
      <button
        type="button"
        data-testid="connectivity-dot"
        data-kind={kind}
        aria-label={lines[0]}
        aria-description={t("shell.retryNow")}
        onMouseEnter={() => setHoverAt(Date.now())}
        onMouseLeave={() => setHoverAt(null)}
        onFocus={() => setHoverAt(Date.now())}
        onBlur={() => setHoverAt(null)}
        onClick={() => {
          requestReconnect();
          setPressedAt(Date.now());
        }}
        style={{ width: 22, height: 22, padding: 0, border: "none", background: "transparent", cursor: "pointer", display: "grid", placeItems: "center" }}
      >
        <span
          style={{
            width: 7,
            height: 7,
            borderRadius: "50%",
            boxSizing: "border-box",
            background: kind === "reconnecting" ? "transparent" : colour,
            border: kind === "reconnecting" ? `1.5px solid ${colour}` : "none",
          }}
        />
      </button>
      {tipShown ? (
        <div
          role="tooltip"
          data-testid="connectivity-tip"
          style={{
            position: "absolute",
            zIndex: 20,
            ...(placement === "rail" ? { left: "calc(100% + 6px)", bottom: 0 } : { right: 0, top: "calc(100% + 6px)" }),
            width: "max-content",
            maxWidth: 280,
            padding: "8px 10px",
            borderRadius: 8,
            background: c.card,
            color: c.text,
            border: `1px solid ${c.border}`,
            boxShadow: "0 6px 20px rgba(0,0,0,0.18)",
            fontFamily: UI_FONT_FAMILY,
            fontSize: 12,
            lineHeight: 1.5,
            display: "flex",
            flexDirection: "column",
            gap: 2,
          }}
        >
          {lines.map((line, i) => (
            <span key={i} style={{ color: i === 0 ? c.text : c.textSecondary }}>
              {line}
            </span>
          ))}
        </div>
      ) : null}
    </div>
  );
}
