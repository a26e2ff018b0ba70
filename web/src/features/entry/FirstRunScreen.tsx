import { maskUrlsInText } from "#/hub/account/mask";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AlertBox } from "./AlertBox";
import { EntryFrame } from "./EntryFrame";
import { EntryOption } from "./EntryOption";
import { tint } from "./entryStyle";
import "./entryTexts";
import { InfoIcon, Spinner } from "./icons";
import { PreSignInUpdateRow } from "./PreSignInUpdateRow";
import { useEntryLayout } from "./useEntryLayout";

export type FirstRunStage = "preparing" | "migrating" | "starting" | "daemon";

export interface FirstRunScreenProps {
  busy: boolean;
  stage: FirstRunStage | null;
  // Shown in an alert box with every address in it masked; empty for none.
  error: string;
  onStartLocal: () => void;
  onRemote: () => void;
  // Opens the desktop tour; the tour button is drawn only when given.
  onOpenTour?: () => void;
}

const stageKey = (stage: FirstRunStage | null): string =>
  stage === "migrating" || stage === "starting" || stage === "daemon" ? `entry.stage.${stage}` : "entry.stage.preparing";

export function FirstRunScreen({ busy, stage, error, onStartLocal, onRemote, onOpenTour }: FirstRunScreenProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const layout = useEntryLayout(false);
  const stageText = t(stageKey(stage));

  return (
    <EntryFrame layout={layout} page="welcome" onOpenTour={onOpenTour} testId="first-run">
      <h1 style={{ margin: 0, fontSize: layout.tight ? 20 : 24, lineHeight: 1.3, fontWeight: 700 }}>{t("entry.welcomeTitle")}</h1>
      {error && <AlertBox testId="entry-error">{maskUrlsInText(error)}</AlertBox>}
      <div style={{ display: "flex", flexDirection: "column", gap: layout.tight ? 10 : 12 }} aria-busy={busy}>
        <EntryOption
          icon="laptop"
          testId="entry-local"
          tight={layout.tight}
          disabled={busy}
          active={busy}
          onClick={onStartLocal}
          title={busy ? stageText : t("entry.localTitle")}
          detail={
            busy ? (
              <span role="status" data-testid="entry-stage" style={{ display: "inline-flex", alignItems: "center", gap: 8, color: c.accent }}>
                <Spinner size={14} />
                {stageText}
              </span>
            ) : (
              t("entry.localDetail")
            )
          }
        />
        {stage === "daemon" && (
          <p
            data-testid="entry-daemon-note"
            style={{
              display: "flex",
              gap: 8,
              margin: 0,
              padding: "10px 12px",
              borderRadius: 10,
              background: tint(c.accent, 0.07),
              color: c.textSecondary,
              fontSize: 12.5,
              lineHeight: 1.55,
            }}
          >
            <span style={{ color: c.accent, paddingTop: 1 }}>
              <InfoIcon size={15} />
            </span>
            <span style={{ textWrap: "pretty" }}>{t("entry.daemonNote")}</span>
          </p>
        )}
        <EntryOption
          icon="globe"
          testId="entry-remote"
          tight={layout.tight}
          disabled={busy}
          onClick={onRemote}
          title={t("entry.remoteTitle")}
          detail={t("entry.remoteDetail")}
        />
      </div>
      <PreSignInUpdateRow />
    </EntryFrame>
  );
}
