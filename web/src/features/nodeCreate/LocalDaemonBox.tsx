// The banner of a local daemon that is not running: the one-time
// confirmation, the start itself, and a failure with its retry.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { localDaemon } from "#/local/localDaemon";
import { pageStorage } from "#/platform/storage";
import { theme } from "#/platform/appearance/theme";
import { AdminButton, AdminNotice } from "#/ui/adminPanel";
import { LOCAL_DAEMON_CONFIRMED_KEY, friendlyLocalDaemonError, needsLocalDaemonInstallConfirm } from "./localDaemonSetup";

type Step = { kind: "idle" } | { kind: "confirm" } | { kind: "starting" } | { kind: "failed"; title: string; hint: string };

export function LocalDaemonBox({ cfg, identity, onStarted }: { cfg: HubConfig; identity: { profileExists?: boolean } | null; onStarted(nodeId: string): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [step, setStep] = useState<Step>({ kind: "idle" });
  const storage = pageStorage();

  const start = async () => {
    setStep({ kind: "starting" });
    try {
      const outcome = await localDaemon.installLocalDaemonForHub(cfg);
      if (outcome.ok) {
        storage?.setItem(LOCAL_DAEMON_CONFIRMED_KEY, "1");
        setStep({ kind: "idle" });
        onStarted(outcome.nodeId ?? "");
        return;
      }
      setStep({ kind: "failed", ...friendlyLocalDaemonError(outcome.error || t("localDaemon.failedDefault")) });
    } catch (error) {
      setStep({ kind: "failed", ...friendlyLocalDaemonError(error instanceof Error ? error.message : String(error)) });
    }
  };
  const press = () => (needsLocalDaemonInstallConfirm(identity, storage) ? setStep({ kind: "confirm" }) : void start());

  return (
    <AdminNotice tone="warn" testId="quick-create-local-offline">
      <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        <span>{t("quickCreate.localOffline")}</span>
        {step.kind === "confirm" ? (
          <div data-testid="quick-create-local-confirm" style={{ display: "flex", flexDirection: "column", gap: 8, color: c.text }}>
            <span>{t("localDaemon.confirmText")}</span>
            <div style={{ display: "flex", gap: 8 }}>
              <AdminButton tone="primary" testId="quick-create-local-confirm-go" onPress={() => void start()}>
                {t("localDaemon.confirm")}
              </AdminButton>
              <AdminButton onPress={() => setStep({ kind: "idle" })}>{t("localDaemon.cancel")}</AdminButton>
            </div>
          </div>
        ) : null}
        {step.kind === "idle" ? (
          <div>
            <AdminButton testId="quick-create-start-local-daemon" onPress={press}>
              {t("localDaemon.start")}
            </AdminButton>
          </div>
        ) : null}
        {step.kind === "starting" ? <span data-testid="quick-create-local-starting">{t("localDaemon.starting")}</span> : null}
        {step.kind === "failed" ? (
          <div data-testid="quick-create-local-failed" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
            <span style={{ fontWeight: 600, color: c.failed }}>{step.title}</span>
            <span style={{ fontSize: 12.5, color: c.textSecondary }}>{step.hint}</span>
            <div>
              <AdminButton testId="quick-create-start-local-daemon" onPress={() => void start()}>
                {t("localDaemon.retry")}
              </AdminButton>
            </div>
          </div>
        ) : null}
      </div>
    </AdminNotice>
  );
}
