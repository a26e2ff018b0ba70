import { useState, type ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { tint } from "./entryStyle";
import { ArrowIcon, GlobeIcon, LaptopIcon } from "./icons";

export interface EntryOptionProps {
  icon: "laptop" | "globe";
  title: string;
  // Text, or the progress line while the option's path runs.
  detail: ReactNode;
  disabled: boolean;
  // The option whose path is running: drawn lit while the others wait.
  active?: boolean;
  onClick: () => void;
  testId: string;
  tight?: boolean;
}

export function EntryOption({ icon, title, detail, disabled, active = false, onClick, testId, tight = false }: EntryOptionProps) {
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  const lit = active || (hover && !disabled);
  const Icon = icon === "laptop" ? LaptopIcon : GlobeIcon;
  return (
    <button
      type="button"
      data-testid={testId}
      disabled={disabled}
      onClick={onClick}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        boxSizing: "border-box",
        display: "flex",
        alignItems: "center",
        gap: 14,
        width: "100%",
        minHeight: 86,
        padding: tight ? "12px 14px" : "16px 18px",
        textAlign: "left",
        borderRadius: 14,
        border: `1px solid ${lit ? tint(c.accent, 0.6) : c.border}`,
        background: lit ? tint(c.accent, 0.06) : c.card,
        boxShadow: lit ? `0 6px 18px ${tint(c.accent, 0.12)}` : "none",
        color: c.text,
        font: "inherit",
        cursor: disabled ? "default" : "pointer",
        opacity: disabled && !active ? 0.55 : 1,
        transition: "border-color 120ms ease, background-color 120ms ease, box-shadow 120ms ease",
      }}
    >
      <span
        style={{
          flex: "none",
          display: "flex",
          alignItems: "center",
          justifyContent: "center",
          width: 44,
          height: 44,
          borderRadius: 12,
          background: tint(c.accent, 0.12),
          color: c.accent,
        }}
      >
        <Icon size={22} />
      </span>
      <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 3 }}>
        <span style={{ fontSize: 15, fontWeight: 600, lineHeight: 1.35 }}>{title}</span>
        <span style={{ fontSize: 13, lineHeight: 1.45, color: c.textSecondary, textWrap: "pretty" }}>{detail}</span>
      </span>
      {!active && (
        <span style={{ flex: "none", color: lit ? c.accent : c.textMuted }}>
          <ArrowIcon size={18} />
        </span>
      )}
    </button>
  );
}
