// The frame of the Hub administration screens: a scrolling page with a
// title, cards, buttons, fields and a notice line, in the theme's colours.
import { useState, type CSSProperties, type InputHTMLAttributes, type ReactNode, type SelectHTMLAttributes } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

export function AdminPage({ title, subtitle, actions, children, testId }: { title: string; subtitle?: string; actions?: ReactNode; children: ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} style={{ flex: 1, minHeight: 0, overflowY: "auto", fontFamily: UI_FONT_FAMILY, color: c.text, containerType: "inline-size" }}>
      <div style={{ maxWidth: 1080, margin: "0 auto", padding: "22px 28px 40px", display: "flex", flexDirection: "column", gap: 16 }}>
        <header style={{ display: "flex", alignItems: "flex-start", gap: 12 }}>
          <div style={{ flex: 1, minWidth: 0 }}>
            <h1 style={{ margin: 0, fontSize: 20, fontWeight: 650, letterSpacing: 0.2 }}>{title}</h1>
            {subtitle ? <p style={{ margin: "6px 0 0", fontSize: 13, lineHeight: 1.6, color: c.textSecondary }}>{subtitle}</p> : null}
          </div>
          {actions ? <div style={{ display: "flex", gap: 8, flex: "none" }}>{actions}</div> : null}
        </header>
        {children}
      </div>
    </div>
  );
}

export function AdminCard({ title, extra, children, testId, style }: { title?: string; extra?: ReactNode; children: ReactNode; testId?: string; style?: CSSProperties }) {
  const c = theme.colors;
  return (
    <section
      data-testid={testId}
      style={{ background: c.card, border: `1px solid ${c.border}`, borderRadius: 12, padding: "14px 16px", display: "flex", flexDirection: "column", gap: 10, minWidth: 0, ...style }}
    >
      {title || extra ? (
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          {title ? <h2 style={{ margin: 0, fontSize: 14, fontWeight: 620, flex: 1 }}>{title}</h2> : <span style={{ flex: 1 }} />}
          {extra}
        </div>
      ) : null}
      {children}
    </section>
  );
}

type Tone = "primary" | "plain" | "danger";

export function AdminButton({
  children,
  onPress,
  tone = "plain",
  disabled,
  testId,
  type = "button",
}: {
  children: ReactNode;
  onPress?: () => void;
  tone?: Tone;
  disabled?: boolean;
  testId?: string;
  type?: "button" | "submit";
}) {
  const c = theme.colors;
  const [hover, setHover] = useState(false);
  const fill = tone === "primary" ? c.accent : "transparent";
  const color = tone === "primary" ? c.bg : tone === "danger" ? c.failed : c.text;
  return (
    <button
      type={type}
      data-testid={testId}
      disabled={disabled}
      onClick={onPress}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      style={{
        padding: "6px 12px",
        borderRadius: 8,
        border: tone === "primary" ? "none" : `1px solid ${c.border}`,
        background: hover && !disabled ? `color-mix(in srgb, ${tone === "primary" ? c.accent : c.text} ${tone === "primary" ? 88 : 7}%, ${tone === "primary" ? c.text : "transparent"})` : fill,
        color,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 13,
        fontWeight: 560,
        cursor: disabled ? "default" : "pointer",
        opacity: disabled ? 0.5 : 1,
        whiteSpace: "nowrap",
      }}
    >
      {children}
    </button>
  );
}

export const fieldStyle = (): CSSProperties => {
  const c = theme.colors;
  return {
    width: "100%",
    boxSizing: "border-box",
    padding: "7px 10px",
    borderRadius: 8,
    border: `1px solid ${c.border}`,
    background: c.bg,
    color: c.text,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 13,
    outline: "none",
  };
};

export function AdminField({ label, hint, children }: { label: string; hint?: string; children: ReactNode }) {
  const c = theme.colors;
  return (
    <label style={{ display: "flex", flexDirection: "column", gap: 5, fontSize: 12.5, color: c.textSecondary, minWidth: 0 }}>
      <span style={{ fontWeight: 560 }}>{label}</span>
      {children}
      {hint ? <span style={{ fontSize: 12, color: c.textMuted, lineHeight: 1.5 }}>{hint}</span> : null}
    </label>
  );
}

export function AdminInput(props: InputHTMLAttributes<HTMLInputElement> & { testId?: string }) {
  const { testId, style, ...rest } = props;
  return <input data-testid={testId} {...rest} style={{ ...fieldStyle(), ...style }} />;
}

export function AdminSelect(props: SelectHTMLAttributes<HTMLSelectElement> & { testId?: string }) {
  const { testId, style, ...rest } = props;
  return <select data-testid={testId} {...rest} style={{ ...fieldStyle(), ...style }} />;
}

export type NoticeTone = "info" | "ok" | "warn" | "error";

export function AdminNotice({ tone, children, testId }: { tone: NoticeTone; children: ReactNode; testId?: string }) {
  const c = theme.colors;
  const hue = tone === "ok" ? c.running : tone === "error" ? c.failed : tone === "warn" ? c.blocked : c.accent;
  return (
    <div
      data-testid={testId}
      role={tone === "error" ? "alert" : "status"}
      style={{
        padding: "8px 12px",
        borderRadius: 8,
        fontSize: 13,
        lineHeight: 1.6,
        color: c.text,
        background: `color-mix(in srgb, ${hue} 11%, transparent)`,
        border: `1px solid color-mix(in srgb, ${hue} 30%, transparent)`,
      }}
    >
      {children}
    </div>
  );
}

export function AdminBadge({ children, tone = "plain", testId }: { children: ReactNode; tone?: "plain" | "ok" | "warn" | "error" | "accent"; testId?: string }) {
  const c = theme.colors;
  const hue = tone === "ok" ? c.running : tone === "error" ? c.failed : tone === "warn" ? c.blocked : tone === "accent" ? c.accent : c.textSecondary;
  return (
    <span
      data-testid={testId}
      style={{
        display: "inline-flex",
        alignItems: "center",
        padding: "1px 8px",
        borderRadius: 999,
        fontSize: 11.5,
        fontWeight: 560,
        color: hue,
        background: `color-mix(in srgb, ${hue} 12%, transparent)`,
        whiteSpace: "nowrap",
      }}
    >
      {children}
    </span>
  );
}

export function AdminMuted({ children, testId }: { children: ReactNode; testId?: string }) {
  return (
    <div data-testid={testId} style={{ fontSize: 13, color: theme.colors.textSecondary, lineHeight: 1.6 }}>
      {children}
    </div>
  );
}
