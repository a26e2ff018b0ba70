import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { BrandMark } from "#/ui/BrandMark";
import { centredColumn } from "#/ui/centredColumn";

const SPIN_STYLE_ID = "ravo-app-spin";

// The keyframes live once in the document; inline styles cannot hold them.
function ensureSpinKeyframes(): void {
  if (typeof document === "undefined" || document.getElementById(SPIN_STYLE_ID)) return;
  const style = document.createElement("style");
  style.id = SPIN_STYLE_ID;
  style.textContent = "@keyframes ravo-app-spin { to { transform: rotate(360deg); } }";
  document.head.appendChild(style);
}

export function Spinner({ size, color }: { size: number; color: string }) {
  ensureSpinKeyframes();
  return (
    <span
      role="progressbar"
      aria-busy="true"
      style={{
        display: "inline-block",
        width: size,
        height: size,
        borderRadius: "50%",
        border: `${Math.max(2, Math.round(size / 9))}px solid ${color}33`,
        borderTopColor: color,
        animation: "ravo-app-spin 0.8s linear infinite",
        boxSizing: "border-box",
      }}
    />
  );
}

// While the stored session is restored: on a transparent ground, so the
// boot colour behind it stays what the window showed before any script.
export function LoadingView() {
  const c = theme.colors;
  return (
    <div
      data-testid="app-loading"
      style={{
        ...centredColumn,
        gap: 16,
        background: "transparent",
        fontFamily: UI_FONT_FAMILY,
      }}
    >
      <BrandMark size={72} accent={c.accent} />
      <div style={{ fontSize: 22, fontWeight: 600, color: c.text, letterSpacing: 0.2 }}>Ravo</div>
      <Spinner size={22} color={c.accent} />
    </div>
  );
}
