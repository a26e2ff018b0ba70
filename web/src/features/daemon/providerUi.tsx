// Small pieces the provider tab's forms share.
import type { ReactNode } from "react";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

export function FormField(props: {
  label: string;
  value: string;
  onChange(v: string): void;
  testId: string;
  error?: string;
  secret?: boolean;
  disabled?: boolean;
  placeholder?: string;
}) {
  const c = theme.colors;
  return (
    <label style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textSecondary, minWidth: 0 }}>
      {props.label}
      <input
        data-testid={props.testId}
        type={props.secret ? "password" : "text"}
        autoComplete="off"
        spellCheck={false}
        value={props.value}
        disabled={props.disabled}
        placeholder={props.placeholder}
        aria-invalid={props.error ? true : undefined}
        onChange={(e) => props.onChange(e.target.value)}
        style={{ padding: "6px 10px", borderRadius: 8, border: `1px solid ${props.error ? c.failed : c.border}`, background: c.bg, color: c.text, fontSize: 13, fontFamily: UI_FONT_FAMILY, minWidth: 0 }}
      />
      {props.error ? (
        <span data-testid={`${props.testId}-error`} style={{ color: c.failed, fontSize: 12 }}>
          {props.error}
        </span>
      ) : null}
    </label>
  );
}

export function ProviderSection({ title, intro, children, testId }: { title: string; intro?: string; children?: ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <section data-testid={testId} style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 14, display: "flex", flexDirection: "column", gap: 8, minWidth: 0 }}>
      <h3 style={{ margin: 0, fontSize: 14, fontWeight: 650, color: c.text }}>{title}</h3>
      {intro ? <span style={{ fontSize: 12.5, lineHeight: 1.6, color: c.textSecondary }}>{intro}</span> : null}
      {children}
    </section>
  );
}

export function ReceiptLine({ text, tone, testId }: { text: string; tone: "pending" | "ok" | "error"; testId: string }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} data-tone={tone} role={tone === "error" ? "alert" : "status"} style={{ fontSize: 13, lineHeight: 1.6, color: tone === "error" ? c.failed : tone === "ok" ? c.accent : c.textSecondary }}>
      {text}
    </div>
  );
}
