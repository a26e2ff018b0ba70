// The one modal dialog of the interface: a dimmed overlay with a centred
// card. It counts itself as open while mounted (features/shell/modals), and
// Escape (as the top layer of the Escape stack) or a press on the overlay
// asks to close it.
import { useEffect, type ReactNode } from "react";
import { enterModal } from "#/features/shell/modals";
import { theme } from "#/platform/appearance/theme";
import { useEscapeLayer } from "./escapeLayers";

export interface ModalProps {
  label: string;
  onClose?: () => void;
  width?: number;
  testId?: string;
  children: ReactNode;
}

export function Modal({ label, onClose, width = 420, testId, children }: ModalProps) {
  useEffect(() => enterModal(), []);
  useEscapeLayer(onClose);
  const c = theme.colors;
  return (
    <div
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose?.();
      }}
      style={{ position: "fixed", inset: 0, zIndex: 1000, display: "flex", alignItems: "center", justifyContent: "center", background: "rgba(0, 0, 0, 0.4)" }}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={label}
        data-testid={testId}
        style={{ width, maxWidth: "calc(100vw - 32px)", maxHeight: "calc(100vh - 32px)", overflow: "auto", boxSizing: "border-box", padding: 20, borderRadius: 14, background: c.card, color: c.text, border: `1px solid ${c.border}` }}
      >
        {children}
      </div>
    </div>
  );
}
