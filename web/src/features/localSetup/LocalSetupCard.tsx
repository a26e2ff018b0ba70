// The set-up card of the local daemon: scan this machine, show what is there
// and what is missing, install or repair with one click, and tell how the
// local Hub sees the daemon afterwards. Every step starts with a click.
import { useState } from "react";
import type { LocalDaemonFailure } from "#/features/localHub/firstRunDaemon";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { localDaemon, type DaemonEnvironmentScan, type DaemonInstallOutcome } from "#/local/localDaemon";
import { localHubCommands, nativeErrorText } from "#/local/localHub";
import { theme } from "#/platform/appearance/theme";
import { MONO_FONT_FAMILY, UI_FONT_FAMILY } from "#/theme/fonts";
import { Notice, PillButton } from "#/ui/sectionBits";
import { evaluateLocalDaemonHubView } from "./hubView";
import { daemonChecklist, installBlocker, runIdempotentLocalDaemonRetry, shownText, type HubView } from "./model";
import "./texts";

const paintTwice = () => new Promise<void>((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));

export interface LocalSetupCardProps {
  cfg: HubConfig;
  // The first run's daemon failure, while the local workspace is active.
  failure?: LocalDaemonFailure | null;
  onDaemonReady?(): void;
}

type Busy = null | "scan" | "install" | "retry";

export function LocalSetupCard({ cfg, failure, onDaemonReady }: LocalSetupCardProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [busy, setBusy] = useState<Busy>(null);
  const [scan, setScan] = useState<DaemonEnvironmentScan | null>(null);
  const [scanError, setScanError] = useState("");
  const [view, setView] = useState<HubView | null>(null);
  const [report, setReport] = useState<DaemonInstallOutcome | null>(null);
  const [result, setResult] = useState<{ text: string; tone: "ok" | "error" } | null>(null);
  // Retry mode lasts while there is a first-run failure and no install has
  // since found the daemon ready.
  const [recovered, setRecovered] = useState<LocalDaemonFailure | null>(null);
  const retryMode = !!failure && recovered !== failure;

  const blocker = installBlocker(scan);

  const doScan = async () => {
    setBusy("scan");
    setScanError("");
    // The scan holds the main thread: its label must be painted first.
    await paintTwice();
    try {
      const s = await localDaemon.scanLocalDaemon();
      setScan(s);
      if (s.profileExists) setView(await evaluateLocalDaemonHubView(cfg, s).catch(() => null));
    } catch (e) {
      setScanError(shownText(nativeErrorText(e)));
    } finally {
      setBusy(null);
    }
  };

  const doInstall = async (kind: "install" | "retry") => {
    if (busy) return;
    setBusy(kind);
    setResult(null);
    setReport(null);
    await paintTwice();
    const out = await runIdempotentLocalDaemonRetry({
      scan: async () => {
        const s = await localDaemon.scanLocalDaemon();
        setScan(s);
        return s;
      },
      install: () => localDaemon.installLocalDaemon(),
      hubView: (s) => evaluateLocalDaemonHubView(cfg, s),
    });
    setBusy(null);
    if (out.kind === "blocked") return setResult({ text: out.blocker, tone: "error" });
    if (out.view) setView(out.view);
    if (out.kind === "already_ready") {
      setResult({ text: t("localSetup.alreadyReady", { nodeId: out.nodeId }), tone: "ok" });
      setRecovered(failure ?? null);
      return onDaemonReady?.();
    }
    setReport(out.report);
    if (out.kind === "installed") {
      setResult({ text: t("localSetup.installed", { nodeId: out.report.nodeId ?? "" }), tone: "ok" });
      setRecovered(failure ?? null);
      return onDaemonReady?.();
    }
    setResult({ text: t("localSetup.notDone", { error: shownText(out.report?.error || out.failure.rawReason) }), tone: "error" });
  };

  const scanLabel = busy === "scan" ? t("localSetup.scanning") : retryMode ? t("localSetup.recheck") : scan ? t("localSetup.rescan") : t("localSetup.scan");
  const card = { border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 18 } as const;

  return (
    <section data-testid="local-setup" style={{ ...card, display: "flex", flexDirection: "column", gap: 12, fontFamily: UI_FONT_FAMILY, maxWidth: 760 }}>
      <h3 style={{ margin: 0, fontSize: 16, fontWeight: 650, color: c.text }}>{t("localSetup.title")}</h3>
      <p style={{ margin: 0, fontSize: 13, lineHeight: 1.65, color: c.textSecondary }}>{t("localSetup.explain")}</p>
      {retryMode && failure ? (
        <div role="alert" data-testid="local-daemon-initial-failure" style={{ borderRadius: 10, padding: "12px 14px", background: `color-mix(in srgb, ${c.blocked} 10%, transparent)`, border: `1px solid color-mix(in srgb, ${c.blocked} 35%, transparent)` }}>
          <div style={{ fontWeight: 650, fontSize: 13.5, color: c.text }}>{failure.timedOut ? t("localSetup.alertTimeout") : t("localSetup.alertIncomplete")}</div>
          <div data-testid="local-setup-failure" style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 4, overflowWrap: "anywhere" }}>
            {shownText(failure.summary)}
          </div>
          <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 6 }}>{t("localSetup.retryHint")}</div>
          <div style={{ fontWeight: 600, fontSize: 13, color: c.text, marginTop: 10 }}>{t("localSetup.retryTitle")}</div>
          <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 2 }}>{t("localSetup.retryText")}</div>
        </div>
      ) : null}
      <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
        {retryMode && failure ? (
          <PillButton primary label={busy === "retry" ? t("localSetup.retrying") : t("localSetup.retry")} onPress={() => void doInstall("retry")} disabled={!!busy || !!blocker} testId="local-daemon-retry-inplace" />
        ) : null}
        <PillButton label={scanLabel} onPress={() => void doScan()} disabled={!!busy} testId="local-setup-scan" />
        {!retryMode && scan ? (
          <PillButton
            primary
            label={busy === "install" ? t("localSetup.installing") : scan.profileExists ? t("localSetup.reinstall") : t("localSetup.install")}
            onPress={() => void doInstall("install")}
            disabled={!!busy || !!blocker}
            testId="local-setup-install"
          />
        ) : null}
        <PillButton label={t("localSetup.openLogs")} onPress={() => void localHubCommands.openLocalHubLogs().catch((e) => setScanError(nativeErrorText(e)))} testId="local-setup-logs" />
      </div>
      {busy === "install" || busy === "retry" ? <Notice text={t("localSetup.installingNote")} testId="local-setup-installing" /> : null}
      {scanError ? <Notice text={scanError} tone="error" testId="local-setup-scan-error" /> : null}
      {blocker ? <Notice text={blocker} tone="error" testId="local-setup-blocker" /> : null}
      {scan ? (
        <ul data-testid="local-setup-checklist" style={{ listStyle: "none", margin: 0, padding: 0, display: "flex", flexDirection: "column", gap: 6 }}>
          {daemonChecklist(scan).map((row) => (
            <li key={row.key} data-testid={`local-setup-row-${row.key}`} data-state={row.state} style={{ display: "flex", gap: 10, fontSize: 13, alignItems: "baseline" }}>
              <span aria-hidden style={{ width: 14, flex: "none", color: row.state === "ok" ? c.running : row.state === "bad" ? c.failed : c.blocked, fontWeight: 700 }}>
                {row.state === "ok" ? "✓" : "✗"}
              </span>
              <span style={{ width: 228, flex: "none", color: c.text, fontWeight: 550 }}>{row.label}</span>
              <span data-testid="local-setup-detail" style={{ color: c.textSecondary, overflowWrap: "anywhere", minWidth: 0 }}>{shownText(row.detail)}</span>
            </li>
          ))}
        </ul>
      ) : null}
      {view ? (
        <div data-testid="local-setup-hub-view" style={{ borderTop: `1px solid ${c.border}`, paddingTop: 10, fontSize: 12.5, color: c.textSecondary, display: "flex", flexDirection: "column", gap: 3 }}>
          <div style={{ fontWeight: 600, color: c.text, fontSize: 13 }}>{t("localSetup.hubViewTitle")}</div>
          {view.lines.map((line) => (
            <div key={line} style={{ fontFamily: MONO_FONT_FAMILY, fontSize: 12 }}>
              {line}
            </div>
          ))}
          <div data-testid="local-setup-verdict" data-verdict={view.verdict} style={{ color: view.ok ? c.running : c.blocked, fontWeight: 600, marginTop: 4 }}>
            {view.text}
          </div>
        </div>
      ) : null}
      {result ? <Notice text={result.text} tone={result.tone === "error" ? "error" : "muted"} testId="local-setup-result" /> : null}
      {report?.steps?.length ? (
        <div data-testid="local-setup-steps" style={{ maxHeight: 220, overflowY: "auto", border: `1px solid ${c.border}`, borderRadius: 8, padding: "8px 10px", fontSize: 12, display: "flex", flexDirection: "column", gap: 6 }}>
          {report.steps.map((step, i) => (
            <div key={`${i}-${step.name}`}>
              <div style={{ color: step.ok ? c.running : c.failed, fontWeight: 600 }}>
                {step.ok ? "✓" : "✗"} {step.name}
              </div>
              {step.output ? <pre style={{ margin: "2px 0 0 16px", fontFamily: MONO_FONT_FAMILY, fontSize: 11.5, whiteSpace: "pre-wrap", color: c.textSecondary }}>{shownText(step.output)}</pre> : null}
            </div>
          ))}
        </div>
      ) : null}
    </section>
  );
}
