// The runtimes this host cannot run yet, each with its short reason; Codex
// with the one-click install where the Hub can do it, the others with how
// to enable them on the host, and a re-check of the host's runtimes.
import { useState } from "react";
import { HowToEnable } from "#/features/nodeCreate/HowToEnable";
import { unavailableGuidanceFor } from "#/features/nodeCreate/guidance";
import type { InstallEntry } from "#/features/nodeCreate/installStore";
import { daemonCanRecheckRoute, recheckNote, type OperatorAuth } from "#/features/nodeCreate/installRights";
import { triggerRuntimeRecheck, type InstallAnswer } from "#/features/nodeCreate/runtimeInstall";
import { runtimeById } from "#/features/nodeCreate/runtimes";
import type { HubConfig } from "#/hub/config";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { PillButton } from "#/ui/sectionBits";
import { runtimeDisplayLabel, type UnavailableItem } from "./runtimes";
import "./texts";

const INSTALL_COMMAND = "npm i -g @openai/codex";

export interface UnavailableRuntimesProps {
  cfg: HubConfig;
  daemon: HostSupervisor;
  alias: string;
  items: readonly UnavailableItem[];
  auth: OperatorAuth;
  install: { entry: InstallEntry; start(): void };
  // Why the Hub cannot install Codex here, when it cannot.
  codexNotInstallable?: string;
  // Reads the host list again; resolves with whether the daemon is still listed.
  reload(): Promise<boolean>;
}

function installLabel(entry: InstallEntry, t: (k: string) => string): string {
  switch (entry.phase) {
    case "installing":
      return t("nodeWizard.install.installing");
    case "verifying":
      return t("nodeWizard.install.verifying");
    case "rechecking":
      return t("nodeWizard.install.rechecking");
    case "unconfirmed":
      return t("nodeWizard.install.unconfirmed");
    case "failed":
      return t("nodeWizard.install.retry");
    case "ready":
      return t("nodeWizard.install.ready");
    default:
      return t("install.label.start");
  }
}

export function UnavailableRuntimes({ cfg, daemon, alias, items, auth, install, codexNotInstallable, reload }: UnavailableRuntimesProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState("");
  const [copied, setCopied] = useState(false);
  const phase = install.entry.phase;
  const running = phase === "installing" || phase === "verifying" || phase === "rechecking";

  const recheck = async () => {
    if (busy) return;
    setBusy(true);
    setNote("");
    let answer: InstallAnswer | null = null;
    const id = typeof daemon.daemon_node_id === "string" ? daemon.daemon_node_id : "";
    if (daemonCanRecheckRoute(daemon, auth)) answer = await triggerRuntimeRecheck(cfg, id).catch((): InstallAnswer => ({ kind: "unconfirmed" }));
    const found = await reload().catch(() => false);
    setNote(recheckNote(answer, found));
    setBusy(false);
  };

  return (
    <div data-testid="wizard-unavailable" style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <strong style={{ fontSize: 13, color: c.textSecondary }}>{t("nodeWizard.unavailable.section", { n: items.length })}</strong>
        <span style={{ marginLeft: "auto" }}>
          <PillButton label={busy ? t("nodeWizard.unavailable.rechecking") : t("nodeWizard.unavailable.recheck")} disabled={busy} onPress={() => void recheck()} testId="wizard-recheck" />
        </span>
      </div>
      {note ? (
        <span data-testid="wizard-recheck-note" style={{ fontSize: 12, color: c.textSecondary }}>
          {note}
        </span>
      ) : null}
      {items.map((u) => {
        const codex = u.id === "codex-app-server";
        // The one-click install row: offered, or one that is under way or ended.
        const oneClick = codex && (u.installable || phase !== "idle");
        return (
          <div key={u.id} data-testid={`wizard-unavailable-${u.id}`} style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12.5, color: c.textMuted, containerType: "inline-size" }}>
            <div style={{ display: "flex", gap: 8, flexWrap: "wrap", alignItems: "center" }}>
              <span>{u.alternative ? runtimeDisplayLabel(u.id) : u.label}</span>
              <span>· {u.reason}</span>
              {oneClick ? (
                <span style={{ marginLeft: "auto" }}>
                  <PillButton
                    primary={phase === "idle" || phase === "failed"}
                    label={installLabel(install.entry, t)}
                    disabled={running || phase === "ready"}
                    onPress={() => (phase === "unconfirmed" ? void recheck() : install.start())}
                    testId="wizard-install-codex"
                  />
                </span>
              ) : null}
            </div>
            {oneClick ? (
              <>
                {install.entry.announcement ? (
                  <span role="status" aria-live="polite" data-testid="wizard-install-state" data-phase={phase} style={{ color: phase === "failed" ? c.failed : c.textSecondary }}>
                    {phase === "failed" ? install.entry.errorMessage || t("install.error.other") : install.entry.announcement}
                  </span>
                ) : null}
                <details data-testid="wizard-install-manual" style={{ color: c.textSecondary }}>
                  <summary style={{ cursor: "pointer" }}>{t("nodeWizard.unavailable.manual")}</summary>
                  <div style={{ display: "flex", flexDirection: "column", gap: 6, marginTop: 6 }}>
                    <span>{t("nodeWizard.unavailable.manualIntro", { alias })}</span>
                    <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
                      <code style={{ fontFamily: "ui-monospace, monospace", padding: "2px 6px", borderRadius: 6, border: `1px solid ${c.border}`, color: c.text }}>{INSTALL_COMMAND}</code>
                      <PillButton
                        label={copied ? t("guidance.copied") : t("guidance.copy")}
                        onPress={() =>
                          void navigator.clipboard.writeText(INSTALL_COMMAND).then(
                            () => setCopied(true),
                            () => setCopied(false),
                          )
                        }
                      />
                      <PillButton label={t("nodeWizard.unavailable.recheck")} disabled={busy} onPress={() => void recheck()} />
                    </div>
                  </div>
                </details>
              </>
            ) : u.reason !== t("nodeWizard.unavailable.unsupported") ? (
              <HowToEnable
                runtimeId={u.id}
                guidance={unavailableGuidanceFor({ runtime: runtimeById(u.id) ?? { id: u.id }, supported: true, readiness: u.readiness } as Parameters<typeof unavailableGuidanceFor>[0], codex ? codexNotInstallable : undefined)}
              />
            ) : null}
          </div>
        );
      })}
    </div>
  );
}
