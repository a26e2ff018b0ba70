import type { CSSProperties } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "./theme";
import { desktopWindowPin, useWindowPin } from "./useDesktopWindowPin";
import type { WindowPin } from "./windowPin";

export type PinPlacement = "rail" | "floating";

interface Props {
  placement: PinPlacement;
  hidden?: boolean;
  // The page's own pin unless given (null: no pin here).
  pin?: WindowPin | null;
}

const PIN_PATH = "M16 3l5 5-2 1-3 3 .5 4.5L15 18l-4-4-6 6-1-1 6-6-4-4 1.5-1.5L12 8l3-3z";

function PinIcon({ filled, color }: { filled: boolean; color: string }) {
  return (
    <svg width="18" height="18" viewBox="0 0 24 24" aria-hidden="true" focusable="false" data-filled={filled}>
      <path d={PIN_PATH} fill={filled ? color : "none"} stroke={color} strokeWidth="1.6" strokeLinejoin="round" />
    </svg>
  );
}

const baseStyle: CSSProperties = {
  display: "inline-flex",
  alignItems: "center",
  justifyContent: "center",
  padding: 0,
  border: "none",
  background: "transparent",
  cursor: "pointer",
};

const placementStyle: Record<PinPlacement, CSSProperties> = {
  rail: { width: 40, height: 40, borderRadius: 8 },
  floating: { position: "absolute", top: 8, right: 8, width: 34, height: 34, borderRadius: 8 },
};

// Keeps the window above all others while pressed in; drawn only in the desktop shell.
export function WindowPinButton({ placement, hidden = false, pin }: Props) {
  const state = useWindowPin(pin === undefined ? desktopWindowPin() : pin);
  const { t } = useTranslation();
  if (!state || hidden) return null;
  const color = state.pinned ? theme.colors.accent : theme.colors.textSecondary;
  return (
    <button
      type="button"
      className="ravo-window-pin"
      aria-label={t(state.pinned ? "pin.off" : "pin.on")}
      aria-pressed={state.pinned}
      aria-busy={state.busy}
      style={{ ...baseStyle, ...placementStyle[placement], opacity: state.busy ? 0.5 : 1 }}
      onClick={() => void state.toggle()}
    >
      <PinIcon filled={state.pinned} color={color} />
    </button>
  );
}
