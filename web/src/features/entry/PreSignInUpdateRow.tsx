// The version line below the sign-in form, with the update check inside the
// desktop shell.
import { UpdateCheckRow } from "#/features/update/UpdateCheckRow";
import "#/features/update/texts";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { isDesktopShell } from "#/platform/isDesktopShell";

export function PreSignInUpdateRow() {
  const { t } = useTranslation();
  const version = __RAVO_PROGRAM_VERSION__;
  const c = theme.colors;
  if (!isDesktopShell()) {
    return (
      <div data-testid="pre-sign-in-version" style={{ marginTop: 16, fontSize: 12, color: c.textMuted, textAlign: "center" }}>
        v{version}
      </div>
    );
  }
  return (
    <div data-testid="pre-sign-in-version" style={{ marginTop: 16, display: "flex", flexDirection: "column", alignItems: "center", gap: 2, fontSize: 12 }}>
      <span style={{ color: c.textMuted }}>{t("update.row.versionLine", { version })}</span>
      <UpdateCheckRow versionShown compact />
    </div>
  );
}
