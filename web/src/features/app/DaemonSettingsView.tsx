// A daemon-settings window's start: its three address values and the
// account they name, or the account-missing text with a retry.
import { lazy, Suspense, useCallback, useEffect, useState } from "react";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { profiles } from "#/platform/profiles";
import { loadDaemonSettingsAccount, type DaemonSettingsAccount } from "#/platform/windows/daemonSettingsWindow";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { PlaceholderBody } from "./WindowPlaceholders";
import "./texts";

const DaemonPage = lazy(() => import("#/features/daemon/DaemonPage").then((m) => ({ default: m.DaemonPage })));

export function DaemonSettingsView({ query }: { query: string }) {
  const { t } = useTranslation();
  const [account, setAccount] = useState<DaemonSettingsAccount | null>(null);
  const [attempt, setAttempt] = useState(0);
  useEffect(() => {
    let alive = true;
    void loadDaemonSettingsAccount(profiles.loadHubProfile, query).then((answer) => alive && setAccount(answer));
    return () => {
      alive = false;
    };
  }, [query, attempt]);
  const retry = useCallback(() => {
    setAccount(null);
    setAttempt((n) => n + 1);
  }, []);
  const c = theme.colors;
  if (!account) return <PlaceholderBody testId="daemon-settings" title={t("app.placeholder.daemonSettings")}>{t("app.placeholder.checking")}</PlaceholderBody>;
  if (!account.ok)
    return (
      <PlaceholderBody testId="daemon-settings" title={t("app.placeholder.daemonSettings")}>
        <div role="alert" data-testid="daemon-settings-missing" style={{ fontSize: 14, color: c.textSecondary, maxWidth: 420, lineHeight: 1.6 }}>
          {account.error}
        </div>
        <button
          type="button"
          data-testid="daemon-settings-retry"
          onClick={retry}
          style={{ padding: "8px 18px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 14, cursor: "pointer" }}
        >
          {t("daemon.window.retry")}
        </button>
      </PlaceholderBody>
    );
  return (
    <div data-testid="daemon-settings" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY }}>
      <Suspense fallback={null}>
        <DaemonPage cfg={account.config} alias={account.target.alias} />
      </Suspense>
    </div>
  );
}
