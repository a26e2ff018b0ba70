// The update row: the settings' "软件更新" and, with `versionShown`, the
// check button below the sign-in form. A press runs a manual check; an
// offer found that way opens the prompt in this window.
import { Spinner } from "#/features/shell/Spinner";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { describeUpdateRow, type RowTone } from "./describe";
import { INTERFACE_VERSION } from "./desktopUpdates";
import { useDesktopUpdates, useMinuteClock } from "./useDesktopUpdates";

export interface UpdateCheckRowProps {
  // The version is on screen beside the row already.
  versionShown?: boolean;
  compact?: boolean;
}

export function toneColour(tone: RowTone): string {
  const c = theme.colors;
  return tone === "danger" ? c.failed : tone === "accent" ? c.accent : c.textSecondary;
}

// The row's texts for this window's update state, and its press: a manual
// check (which opens the prompt here when it finds an offer).
export function useUpdateRow(versionShown = false) {
  const { language } = useTranslation();
  const store = useDesktopUpdates();
  const now = useMinuteClock();
  const state = store.snapshot();
  const row = describeUpdateRow(state, {
    currentVersion: store.offer()?.currentVersion ?? INTERFACE_VERSION,
    lastCheckedAt: store.lastCheckedAt(),
    now,
    en: language === "en",
    versionShown,
  });
  return { row, state, colour: toneColour(row.tone), check: () => void store.check({ manual: true }) };
}

export function UpdateCheckRow({ versionShown = false, compact = false }: UpdateCheckRowProps) {
  const { row, state, check } = useUpdateRow(versionShown);
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid="update-check-row"
      data-state={state.kind}
      disabled={!row.actionable}
      onClick={check}
      style={{
        display: "flex",
        alignItems: "center",
        gap: 8,
        width: compact ? "auto" : "100%",
        textAlign: "left",
        border: "none",
        background: "transparent",
        padding: compact ? "2px 0" : "10px 0",
        cursor: row.actionable ? "pointer" : "default",
        color: c.text,
        font: "inherit",
      }}
    >
      <span style={{ display: "flex", flexDirection: "column", gap: 2, minWidth: 0, flex: 1 }}>
        <span data-testid="update-row-label" style={{ fontSize: compact ? 12 : 14, color: compact ? toneColour(row.tone) : c.text }}>
          {row.label}
        </span>
        {row.detail && (
          <span data-testid="update-row-detail" style={{ fontSize: 12, color: toneColour(row.tone) }}>
            {row.detail}
          </span>
        )}
      </span>
      {row.busy && <Spinner size={12} />}
    </button>
  );
}
