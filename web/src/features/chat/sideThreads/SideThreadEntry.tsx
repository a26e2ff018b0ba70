// The conversation header's side-question button and the drawer it opens.
import { lazy, Suspense } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { ChatRow } from "../model/chatRow";
import type { SideQuestionAsk } from "./SideThreadDrawer";
import "./texts";

export type { SideQuestionAsk } from "./SideThreadDrawer";

const SideThreadDrawer = lazy(() => import("./SideThreadDrawer").then((m) => ({ default: m.SideThreadDrawer })));

export interface SideState {
  open: boolean;
  ask: SideQuestionAsk | null;
}

export function SideThreadEntry(props: {
  cfg: HubConfig;
  alias: string;
  networkId: string;
  rows: readonly ChatRow[];
  side: SideState;
  setSide(next: SideState | ((old: SideState) => SideState)): void;
  onBroughtBack(): void;
}) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Text on the accent: the dark schemes' accents are light.
  const onAccent = theme.themeMode() === "dark" ? c.bg : "#fff";
  const { side, setSide } = props;
  return (
    <>
      <button
        type="button"
        data-testid="chat-side-open"
        aria-pressed={side.open}
        onClick={() => setSide((old) => ({ ...old, open: !old.open }))}
        style={{ border: `1px solid ${side.open ? c.accent : c.border}`, background: side.open ? c.accent : "transparent", color: side.open ? onAccent : c.textSecondary, borderRadius: 7, padding: "3px 10px", fontSize: 12, fontWeight: 500, cursor: "pointer", fontFamily: UI_FONT_FAMILY }}
      >
        {t("sideThread.title")}
      </button>
      {side.open ? (
        <Suspense fallback={null}>
          <SideThreadDrawer cfg={props.cfg} alias={props.alias} networkId={props.networkId} rows={props.rows} ask={side.ask} onClose={() => setSide((old) => ({ ...old, open: false }))} onBroughtBack={props.onBroughtBack} />
        </Suspense>
      ) : null}
    </>
  );
}
