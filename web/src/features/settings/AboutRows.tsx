// The about category: the version (whose taps reveal the pooled-HTTP
// switch), diagnostics, updates, the changelog, the last crash and the
// product's pages.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { endpoints } from "#/config/endpoints";
import { pooledHttpEnabled, setPooledHttpEnabled } from "#/hub/http";
import type { HubConfig } from "#/platform/hubConfig";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { copyLastFatal, fatalSummary } from "#/platform/diagnostics/fatalReport";
import { useLastFatalReport } from "#/platform/diagnostics/useLastFatalReport";
import { diagnosticsCopyText, olderVersionLink, platformWord, versionCopyText } from "./aboutLines";
import type { SettingsDetail, SettingsPlatform, SettingsRow } from "./catalog";
import { copyTextFromClick } from "./clipboardText";
import { openExternalPage } from "./externalPage";
import { builtinNoteVersions, UpdateCheckRow, updateDiagnostics } from "./pages";
import { Switch } from "#/ui/Switch";
import { RowView } from "./RowParts";
import { INITIAL_TAP_COUNTER, showPooledHttpDiagnostics, tapVersion } from "./versionTaps";
import { rememberedSettingsView, revealPooledHttpSwitch, subscribeSettingsView } from "./viewMemory";
import { useLabels } from "./useLabels";
import "./texts";

const VERSION = __RAVO_PROGRAM_VERSION__;
const COPIED_MS = 1600;
const clock = () => Date.now();
const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e ?? ""));

export function AboutRows({
  rows,
  cfg,
  platform,
  openDetail,
  withLinks,
}: {
  rows: readonly SettingsRow[];
  cfg: HubConfig;
  platform: SettingsPlatform;
  openDetail(detail: SettingsDetail): void;
  // The rows without a key of their own (diagnostics, rollback, links) come
  // with the version row; a search that found only another row leaves them out.
  withLinks: boolean;
}) {
  const { t, pick } = useLabels();
  const revealed = useSyncExternalStore(subscribeSettingsView, () => rememberedSettingsView().revealed);
  const counter = useRef(INITIAL_TAP_COUNTER);
  const [notice, setNotice] = useState<{ row: string; text: string } | null>(null);
  const [pooled, setPooled] = useState(() => pooledHttpEnabled());
  const crash = useLastFatalReport();
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const flash = (row: string, text: string) => {
    clearTimeout(timer.current);
    setNotice({ row, text });
    timer.current = setTimeout(() => setNotice(null), COPIED_MS);
  };
  const copy = (row: string, text: string) =>
    copyTextFromClick(text).then(
      () => flash(row, t("settings.copied")),
      (e: unknown) => flash(row, t("settings.copyFailed", { msg: messageOf(e) })),
    );
  const noticeFor = (row: string) => (notice?.row === row ? notice.text : undefined);

  const tap = () => {
    // The clipboard first, inside the click.
    void copy("version", versionCopyText(VERSION, platformWord(navigator.userAgent, isDesktopShell())));
    counter.current = tapVersion({ ...counter.current, revealed }, clock());
    if (counter.current.revealed && !revealed) revealPooledHttpSwitch();
  };

  const rollback = olderVersionLink(builtinNoteVersions(), VERSION, endpoints().releasePageBase);

  const rowFor = (row: SettingsRow) => {
    const testId = `settings-row-about-${row.key}`;
    const title = pick(row.label, row.labelEn);
    switch (row.key) {
      case "version":
        return (
          <div key={row.key}>
            <RowView testId={testId} title={title} subtitle={t("settings.versionHint")} value={noticeFor("version") ?? `v${VERSION}`} onPress={tap} />
            {showPooledHttpDiagnostics(revealed, platform) ? (
              <RowView
                testId="settings-row-about-pooledHttp"
                title={t("settings.pooledHttp")}
                subtitle={t("settings.pooledHttpHint")}
                right={
                  <Switch
                    on={pooled}
                    label={t("settings.pooledHttp")}
                    testId="settings-pooled-http"
                    onChange={(v) => {
                      setPooledHttpEnabled(v);
                      setPooled(pooledHttpEnabled());
                    }}
                  />
                }
              />
            ) : null}
            {withLinks ? (
              <RowView
                testId="settings-row-about-diagnostics"
                title={t("settings.copyDiagnostics")}
                subtitle={t("settings.copyDiagnosticsHint")}
                value={noticeFor("diagnostics")}
                onPress={() => {
                  const u = updateDiagnostics();
                  void copy("diagnostics", diagnosticsCopyText({ version: VERSION, updateSource: u.source, updateKind: u.kind, serverUrl: cfg.serverUrl }));
                }}
              />
            ) : null}
          </div>
        );
      case "update":
        return (
          <div key={row.key}>
            <UpdateCheckRow title={title} />
            {withLinks ? (
              <RowView
                testId="settings-row-about-olderVersions"
                title={t("settings.olderVersions")}
                subtitle={rollback.version ? t("settings.olderVersionHint", { version: rollback.version }) : undefined}
                chevron
                onPress={() => void openExternalPage(rollback.url).catch(() => undefined)}
              />
            ) : null}
          </div>
        );
      case "changelog":
        return <RowView key={row.key} testId={testId} title={title} subtitle={t("settings.changelogHint")} chevron onPress={() => openDetail("changelog")} />;
      case "lastCrash":
        return crash ? (
          <RowView
            key={row.key}
            testId={testId}
            title={title}
            subtitle={fatalSummary(crash)}
            value={noticeFor("lastCrash")}
            onPress={() => {
              copyLastFatal(crash).then(
                (ok) => flash("lastCrash", ok ? t("settings.copied") : t("settings.copyFailed", { msg: "" })),
                (e: unknown) => flash("lastCrash", t("settings.copyFailed", { msg: messageOf(e) })),
              );
            }}
          />
        ) : null;
      default:
        return null;
    }
  };

  return (
    <>
      {rows.map(rowFor)}
      {withLinks ? (
        <>
          <RowView testId="settings-row-about-privacy" title={t("settings.privacy")} chevron onPress={() => void openExternalPage(endpoints().privacyUrl).catch(() => undefined)} />
          <RowView testId="settings-row-about-website" title={t("settings.website")} chevron onPress={() => void openExternalPage(endpoints().websiteUrl).catch(() => undefined)} />
        </>
      ) : null}
    </>
  );
}
