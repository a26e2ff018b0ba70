// The small pieces the organisation screens share: buttons, the notice line,
// an agent's round mark and the card look.
import type { CSSProperties, ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

export const cardStyle = (): CSSProperties => ({
  background: theme.colors.card,
  border: `1px solid ${theme.colors.border}`,
  borderRadius: 12,
});

export function OrgButton({
  children,
  onPress,
  primary,
  danger,
  disabled,
  testId,
  title,
  type = "button",
}: {
  children: ReactNode;
  onPress?: () => void;
  primary?: boolean;
  danger?: boolean;
  disabled?: boolean;
  testId?: string;
  title?: string;
  type?: "button" | "submit";
}) {
  const c = theme.colors;
  const fill = danger ? c.failed : c.accent;
  return (
    <button
      type={type}
      data-testid={testId}
      disabled={disabled}
      title={title}
      onClick={onPress}
      style={{
        padding: "6px 12px",
        borderRadius: 8,
        border: primary ? "1px solid transparent" : `1px solid ${c.border}`,
        background: primary ? fill : "transparent",
        color: primary ? "#ffffff" : danger ? c.failed : c.text,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 12.5,
        fontWeight: 600,
        cursor: disabled ? "default" : "pointer",
        opacity: disabled ? 0.55 : 1,
        whiteSpace: "nowrap",
      }}
    >
      {children}
    </button>
  );
}

// An agent's mark: the first character of its alias on a colour of its own,
// with a dot when it is live.
export function AgentMark({ alias, live, size = 26, colour }: { alias: string; live: boolean; size?: number; colour?: string }) {
  const c = theme.colors;
  const first = Array.from(alias.trim())[0] ?? "?";
  let hash = 0;
  for (const ch of alias) hash = (hash * 31 + (ch.codePointAt(0) ?? 0)) >>> 0;
  const hue = colour ?? `hsl(${hash % 360} 32% 52%)`;
  return (
    <span
      aria-hidden
      style={{
        position: "relative",
        width: size,
        height: size,
        flex: "none",
        borderRadius: "50%",
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        background: hue,
        color: "#ffffff",
        fontSize: size * 0.46,
        fontWeight: 650,
        border: `2px solid ${c.card}`,
        boxSizing: "border-box",
      }}
    >
      {first.toUpperCase()}
      {live ? (
        <span
          style={{
            position: "absolute",
            right: -3,
            bottom: -3,
            width: Math.max(8, size * 0.3),
            height: Math.max(8, size * 0.3),
            borderRadius: "50%",
            background: c.running,
            border: `2px solid ${c.card}`,
          }}
        />
      ) : null}
    </span>
  );
}

export function OrgNoticeLine({ tone, text }: { tone: "ok" | "error"; text: string }) {
  const c = theme.colors;
  const colour = tone === "ok" ? c.running : c.failed;
  return (
    <div
      role={tone === "error" ? "alert" : "status"}
      data-testid="org-notice"
      data-tone={tone}
      style={{
        padding: "7px 12px",
        borderRadius: 9,
        fontSize: 12.5,
        color: c.text,
        background: `color-mix(in srgb, ${colour} 10%, ${c.card})`,
        border: `1px solid color-mix(in srgb, ${colour} 32%, ${c.border})`,
      }}
    >
      {text}
    </div>
  );
}
