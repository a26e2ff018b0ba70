import { theme } from "#/platform/appearance/theme";

const KEYFRAMES = "@keyframes ravo-shell-spin { to { transform: rotate(360deg); } }";

export function Spinner({ size = 22 }: { size?: number }) {
  const c = theme.colors;
  return (
    <>
      <style>{KEYFRAMES}</style>
      <span
        role="progressbar"
        style={{
          display: "inline-block",
          width: size,
          height: size,
          boxSizing: "border-box",
          borderRadius: "50%",
          border: `2px solid color-mix(in srgb, ${c.accent} 22%, transparent)`,
          borderTopColor: c.accent,
          animation: "ravo-shell-spin 0.8s linear infinite",
        }}
      />
    </>
  );
}
