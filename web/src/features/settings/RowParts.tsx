// The pieces every settings row is drawn with: a card of rows, a row with
// title, subtitle and value, a switch and a group of choices.
import type { CSSProperties, ReactNode } from "react";
import {
  chevronBackOutline,
  chevronForwardOutline,
  colorPaletteOutline,
  informationCircleOutline,
  keypadOutline,
  micOutline,
  notificationsOutline,
  peopleOutline,
  personCircleOutline,
  searchOutline,
  serverOutline,
} from "ionicons/icons";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { CategoryIcon } from "./catalog";
import { maskableIcon } from "./iconMask";

const ICONS: Record<CategoryIcon | "chevron-forward" | "chevron-back" | "search", string> = {
  "person-circle-outline": personCircleOutline,
  "people-outline": peopleOutline,
  "server-outline": serverOutline,
  "color-palette-outline": colorPaletteOutline,
  "notifications-outline": notificationsOutline,
  "mic-outline": micOutline,
  "keypad-outline": keypadOutline,
  "information-circle-outline": informationCircleOutline,
  "chevron-forward": chevronForwardOutline,
  "chevron-back": chevronBackOutline,
  search: searchOutline,
};

// The outline icon (a data address of the icon package) drawn in the
// current text colour, as a mask over it.
export function Icon({ name, size = 18, color }: { name: keyof typeof ICONS; size?: number; color?: string }) {
  const url = `url("${maskableIcon(ICONS[name])}")`;
  return (
    <span
      aria-hidden
      style={{
        display: "inline-block",
        flex: "none",
        width: size,
        height: size,
        backgroundColor: color ?? "currentColor",
        WebkitMaskImage: url,
        maskImage: url,
        WebkitMaskSize: "contain",
        maskSize: "contain",
        WebkitMaskRepeat: "no-repeat",
        maskRepeat: "no-repeat",
        WebkitMaskPosition: "center",
        maskPosition: "center",
      }}
    />
  );
}

export function SectionCard({ title, children, testId }: { title?: string; children: ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <section data-testid={testId} style={{ marginBottom: 20 }}>
      {title ? <h3 style={{ margin: "0 4px 8px", fontSize: 12, fontWeight: 600, color: c.textMuted, letterSpacing: 0.2 }}>{title}</h3> : null}
      <div style={{ background: c.card, border: `1px solid ${c.border}`, borderRadius: 12, overflow: "hidden" }}>{children}</div>
    </section>
  );
}

export interface RowViewProps {
  testId: string;
  title: ReactNode;
  subtitle?: ReactNode;
  value?: ReactNode;
  onPress?: () => void;
  disabled?: boolean;
  danger?: boolean;
  chevron?: boolean;
  // Drawn under the title line (choices, fields).
  children?: ReactNode;
  right?: ReactNode;
}

export function RowView({ testId, title, subtitle, value, onPress, disabled, danger, chevron, children, right }: RowViewProps) {
  const c = theme.colors;
  const head = (
    <>
      <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 2 }}>
        <span style={{ fontSize: 14, color: danger ? c.failed : c.text }}>{title}</span>
        {subtitle ? <span style={{ fontSize: 12, color: c.textSecondary, whiteSpace: "pre-line" }}>{subtitle}</span> : null}
      </span>
      {value !== undefined ? <span style={{ fontSize: 13, color: c.textSecondary, flex: "none", maxWidth: "50%", textAlign: "right", overflowWrap: "anywhere" }}>{value}</span> : null}
      {right}
      {chevron ? <Icon name="chevron-forward" size={16} color={c.textMuted} /> : null}
    </>
  );
  const line: CSSProperties = { display: "flex", alignItems: "center", gap: 12, minHeight: 24 };
  return (
    <div data-testid={testId} style={{ padding: "12px 16px", borderTop: `1px solid ${c.border}`, marginTop: -1 }}>
      {onPress ? (
        <button
          type="button"
          onClick={onPress}
          disabled={disabled}
          style={{
            ...line,
            width: "100%",
            padding: 0,
            border: "none",
            background: "transparent",
            textAlign: "left",
            fontFamily: UI_FONT_FAMILY,
            color: "inherit",
            cursor: disabled ? "default" : "pointer",
            opacity: disabled ? 0.55 : 1,
          }}
        >
          {head}
        </button>
      ) : (
        <div style={{ ...line, opacity: disabled ? 0.55 : 1 }}>{head}</div>
      )}
      {children ? <div style={{ marginTop: 10 }}>{children}</div> : null}
    </div>
  );
}

export function Choices<T extends string>({
  options,
  value,
  onChange,
  testId,
  disabled,
}: {
  options: ReadonlyArray<{ value: T; label: string }>;
  value: T | null;
  onChange(next: T): void;
  testId: string;
  disabled?: boolean;
}) {
  const c = theme.colors;
  return (
    <div role="radiogroup" data-testid={testId} style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
      {options.map((o) => {
        const chosen = o.value === value;
        return (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={chosen}
            data-testid={`${testId}-${o.value}`}
            disabled={disabled}
            onClick={() => onChange(o.value)}
            style={{
              padding: "5px 12px",
              borderRadius: 8,
              border: `1px solid ${chosen ? c.accent : c.border}`,
              background: chosen ? `color-mix(in srgb, ${c.accent} 14%, transparent)` : "transparent",
              color: chosen ? c.accent : c.text,
              fontFamily: UI_FONT_FAMILY,
              fontSize: 13,
              cursor: disabled ? "default" : "pointer",
            }}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}

export function TextButton({ label, onPress, testId, danger, disabled }: { label: string; onPress(): void; testId: string; danger?: boolean; disabled?: boolean }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid={testId}
      disabled={disabled}
      onClick={onPress}
      style={{
        flex: "none",
        padding: "4px 10px",
        borderRadius: 7,
        border: `1px solid ${c.border}`,
        background: "transparent",
        color: danger ? c.failed : c.textSecondary,
        fontFamily: UI_FONT_FAMILY,
        fontSize: 12,
        cursor: disabled ? "default" : "pointer",
      }}
    >
      {label}
    </button>
  );
}
