// The look the account pages share: a titled column of cards, labelled
// fields, plain and primary buttons, and a one-line notice.
import type { CSSProperties, ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

// `embedded`: inside a frame that draws the title and the margins itself
// (the settings window).
export const pageStyle = (embedded = false): CSSProperties => ({
  boxSizing: "border-box",
  width: "100%",
  maxWidth: embedded ? undefined : 640,
  margin: embedded ? 0 : "0 auto",
  padding: embedded ? "4px 0 16px" : "24px 24px 32px",
  display: "flex",
  flexDirection: "column",
  gap: 16,
  fontFamily: UI_FONT_FAMILY,
  color: theme.colors.text,
});

export const cardStyle = (): CSSProperties => ({
  background: theme.colors.card,
  border: `1px solid ${theme.colors.border}`,
  borderRadius: 12,
  padding: 16,
  display: "flex",
  flexDirection: "column",
  gap: 14,
});

export function PageTitle({ children }: { children: ReactNode }) {
  return <h1 style={{ margin: 0, fontSize: 18, fontWeight: 650, letterSpacing: 0.1 }}>{children}</h1>;
}

export function Note({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <p data-testid={testId} style={{ margin: 0, fontSize: 12.5, lineHeight: 1.6, color: theme.colors.textSecondary }}>
      {children}
    </p>
  );
}

export function Button({
  children,
  onPress,
  primary,
  danger,
  disabled,
  testId,
  type = "button",
}: {
  children: ReactNode;
  onPress?: () => void;
  primary?: boolean;
  danger?: boolean;
  disabled?: boolean;
  testId?: string;
  type?: "button" | "submit";
}) {
  const c = theme.colors;
  const fill = danger ? c.failed : c.accent;
  return (
    <button
      type={type}
      data-testid={testId}
      disabled={disabled}
      onClick={onPress}
      style={{
        padding: "7px 14px",
        borderRadius: 8,
        border: primary ? "1px solid transparent" : `1px solid ${danger ? `color-mix(in srgb, ${c.failed} 45%, ${c.border})` : c.border}`,
        background: primary ? fill : "transparent",
        color: primary ? "#ffffff" : danger ? c.failed : c.text,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 13,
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

export function Notice({ tone, children, testId }: { tone: "ok" | "error"; children: ReactNode; testId?: string }) {
  const c = theme.colors;
  const colour = tone === "ok" ? c.running : c.failed;
  return (
    <div
      role={tone === "error" ? "alert" : "status"}
      data-testid={testId}
      style={{
        padding: "9px 12px",
        borderRadius: 9,
        fontSize: 13,
        lineHeight: 1.5,
        color: c.text,
        background: `color-mix(in srgb, ${colour} 10%, ${c.card})`,
        border: `1px solid color-mix(in srgb, ${colour} 32%, ${c.border})`,
      }}
    >
      {children}
    </div>
  );
}
