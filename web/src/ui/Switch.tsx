// The one on/off switch of the interface, so settings, the chat's info panel
// and the decision assistant read alike.
import { theme } from "#/platform/appearance/theme";

export interface SwitchProps {
  on: boolean;
  onChange(next: boolean): void;
  label: string;
  testId: string;
  disabled?: boolean;
}

export function Switch({ on, onChange, label, testId, disabled }: SwitchProps) {
  const c = theme.colors;
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      data-testid={testId}
      disabled={disabled}
      onClick={() => onChange(!on)}
      style={{
        flex: "none",
        position: "relative",
        width: 40,
        height: 24,
        padding: 0,
        border: "none",
        borderRadius: 12,
        background: on ? c.accent : c.border,
        cursor: disabled ? "default" : "pointer",
        opacity: disabled ? 0.5 : 1,
      }}
    >
      <span style={{ position: "absolute", top: 3, left: on ? 19 : 3, width: 18, height: 18, borderRadius: 9, background: "#fff", boxShadow: "0 1px 3px rgba(0,0,0,0.25)" }} />
    </button>
  );
}
