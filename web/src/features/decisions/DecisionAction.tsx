// The suggestion button of one scene, for the hosts that offer it (the new
// task form, chat messages). It shows only while the plugin in force has the
// scene on; a new plugin revision closes an open sheet.
import { lazy, Suspense, useState, type ComponentType, type CSSProperties } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/decisions";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { DecisionCandidate } from "./replies";
import type { ActiveDecisions, DecisionScene } from "./session";
import type { DecisionSheetProps } from "./DecisionSheet";
import { useDecisionPlugin } from "./useDecisionPlugin";

// Loaded when first opened; a chunk that fails to load shows nothing.
const DecisionSheet = lazy<ComponentType<DecisionSheetProps>>(() => import("./DecisionSheet").catch(() => ({ default: () => null })));

export interface DecisionActionProps {
  cfg: HubConfig;
  scene: DecisionScene;
  text: string;
  evidence?: string;
  exclude?: string;
  projectId?: string;
  groupId?: string;
  // Where the button sits in its host's layout.
  placement?: CSSProperties;
  // Whether the candidate can still be used; false is "not_available".
  check?: (candidate: DecisionCandidate) => Promise<boolean>;
  // Without one, the candidate's label is copied.
  onUse?: (candidate: DecisionCandidate) => void;
}

export function DecisionAction(props: DecisionActionProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const active = useDecisionPlugin(props.cfg);
  // The sheet belongs to the plugin it was opened on: another one closes it.
  const [openOn, setOpenOn] = useState<ActiveDecisions | null>(null);
  const sheetOn = openOn !== null && openOn === active ? openOn : null;
  if (!active?.features[props.scene] || (props.scene !== "review" && props.text.trim() === "")) return null;
  return (
    <>
      <button
        type="button"
        data-testid={`dec-action-${props.scene}`}
        onClick={() => setOpenOn(active)}
        style={{ display: "inline-flex", alignItems: "center", gap: 4, padding: "3px 10px", borderRadius: 999, border: `1px solid ${c.border}`, background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12.5, cursor: "pointer", ...props.placement }}
      >
        <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
          <path d="M6 0.5 7.2 4.8 11.5 6 7.2 7.2 6 11.5 4.8 7.2 0.5 6 4.8 4.8Z" fill="currentColor" />
        </svg>
        {t(`dec.scene.${props.scene}`)}
      </button>
      {sheetOn ? (
        <Suspense fallback={null}>
          <DecisionSheet {...props} active={sheetOn} onClose={() => setOpenOn(null)} />
        </Suspense>
      ) : null}
    </>
  );
}
