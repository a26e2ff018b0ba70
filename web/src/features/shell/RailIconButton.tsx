// One square rail button with its hover tint and the tooltip beside it: the
// tabs, the settings tab and the tour's help button all look and answer alike.
import { useState, type ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

export interface RailIconButtonProps {
  testId: string;
  label: string;
  // Read aloud instead of the label (a tab with its unread count).
  spoken?: string;
  active?: boolean;
  // Stays hidden while what the button opened covers the window.
  tooltipHidden?: boolean;
  // Drawn over the button's corner (the task badge).
  corner?: ReactNode;
  icon: ReactNode;
  onPress(): void;
}

export function RailIconButton({ testId, label, spoken, active = false, tooltipHidden = false, corner, icon, onPress }: RailIconButtonProps) {
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  return (
    <div style={{ position: "relative" }}>
      <button
        type="button"
        data-testid={testId}
        aria-label={spoken ?? label}
        aria-current={active ? "page" : undefined}
        onClick={onPress}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        onFocus={() => setHover(true)}
        onBlur={() => setHover(false)}
        style={{
          width: 40,
          height: 40,
          padding: 0,
          display: "grid",
          placeItems: "center",
          border: "none",
          borderRadius: 11,
          cursor: "pointer",
          color: active ? c.accent : hover ? c.text : c.textSecondary,
          background: active ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : hover ? `color-mix(in srgb, ${c.text} 7%, transparent)` : "transparent",
          transition: "background 120ms ease, color 120ms ease",
        }}
      >
        {icon}
      </button>
      {corner}
      {hover && !tooltipHidden ? (
        <span
          role="tooltip"
          style={{
            position: "absolute",
            left: "calc(100% + 10px)",
            top: "50%",
            transform: "translateY(-50%)",
            zIndex: 30,
            whiteSpace: "nowrap",
            padding: "5px 9px",
            borderRadius: 7,
            background: c.text,
            color: c.bg,
            fontFamily: UI_FONT_FAMILY,
            fontSize: 12,
            fontWeight: 500,
            pointerEvents: "none",
          }}
        >
          {label}
        </span>
      ) : null}
    </div>
  );
}
