// The appearance category: theme and style, language, font size, density
// and the rail's sections, each saved the moment it is chosen.
import { useSyncExternalStore } from "react";
import { HIDEABLE_RAIL_TABS } from "#/features/shell/nav";
import { saveRailHidden, useRailHidden } from "#/features/shell/railHidden";
import { setLanguagePreference, useTranslation } from "#/i18n/translate";
import { desktopZoom } from "#/platform/appearance/desktopZoom";
import type { ThemeStyle } from "#/platform/appearance/palettes";
import { saveThemeMode, saveThemeStyle } from "#/platform/appearance/preferences";
import { DENSITY_STEPS, FONT_STEPS, type DensityStep, type FontStep } from "#/platform/appearance/scale";
import { theme, type ThemePreference } from "#/platform/appearance/theme";
import { onUiScaleChange, persistUiScale, uiScale } from "#/platform/appearance/uiScaleStore";
import { isDesktopShell } from "#/platform/isDesktopShell";
import type { SettingsRow } from "./catalog";
import { Choices, RowView } from "./RowParts";
import { useLabels } from "./useLabels";
import "./texts";

const PREFS: ReadonlyArray<[ThemePreference, string]> = [
  ["light", "settings.themeLight"],
  ["dark", "settings.themeDark"],
  ["system", "settings.themeSystem"],
];
const STYLES: ReadonlyArray<[ThemeStyle, string]> = [
  ["neutral", "settings.styleNeutral"],
  ["warm-glow", "settings.styleWarm"],
  ["mist", "settings.styleMist"],
  ["sage", "settings.styleSage"],
  ["dusk", "settings.styleDusk"],
];
const FONT_EN: Record<FontStep, string> = { small: "Small", standard: "Standard", large: "Large", xlarge: "Extra large" };
const DENSITY_EN: Record<DensityStep, string> = { denser: "Densest", compact: "Compact", standard: "Standard", comfortable: "Comfortable" };

const scaleKey = () => `${uiScale().font}:${uiScale().density}`;
const prefKey = () => `${theme.themePreference()}:${theme.themeStyle()}`;

export function AppearanceRows({ rows }: { rows: readonly SettingsRow[] }) {
  const { t, pick, language } = useLabels();
  const { preference } = useTranslation();
  useSyncExternalStore(theme.onThemePreferenceChange, prefKey);
  useSyncExternalStore(onUiScaleChange, scaleKey);
  const scale = uiScale();
  const railHidden = useRailHidden();
  const zoomPercent = useSyncExternalStore((l) => desktopZoom.subscribe(l), () => desktopZoom.snapshot().percent);

  const rowFor = (row: SettingsRow) => {
    const testId = `settings-row-appearance-${row.key}`;
    const title = pick(row.label, row.labelEn);
    switch (row.key) {
      case "theme":
        return (
          <RowView key={row.key} testId={testId} title={title}>
            <Choices
              testId="settings-theme-mode"
              value={theme.themePreference()}
              options={PREFS.map(([value, key]) => ({ value, label: t(key) }))}
              onChange={(v) => {
                theme.setThemePreference(v);
                saveThemeMode(v);
              }}
            />
            <div style={{ height: 8 }} />
            <Choices
              testId="settings-theme-style"
              value={theme.themeStyle()}
              options={STYLES.map(([value, key]) => ({ value, label: t(key) }))}
              onChange={(v) => {
                theme.setThemeStyle(v);
                saveThemeStyle(v);
              }}
            />
          </RowView>
        );
      case "language":
        return (
          <RowView key={row.key} testId={testId} title={title}>
            <Choices
              testId="settings-language"
              value={preference}
              options={[
                { value: "system", label: t("settings.languageSystem") },
                { value: "zh", label: t("settings.languageZh") },
                { value: "en", label: t("settings.languageEn") },
              ]}
              onChange={(v) => setLanguagePreference(v)}
            />
          </RowView>
        );
      case "fontSize":
        return (
          <RowView key={row.key} testId={testId} title={title}>
            <Choices
              testId="settings-font-size"
              value={scale.font}
              options={(Object.keys(FONT_STEPS) as FontStep[]).map((k) => ({ value: k, label: language === "en" ? FONT_EN[k] : FONT_STEPS[k][0] }))}
              onChange={(v) => persistUiScale({ font: v })}
            />
          </RowView>
        );
      case "density":
        return (
          <div key={row.key}>
            <RowView testId={testId} title={title}>
              <Choices
                testId="settings-density"
                value={scale.density}
                options={(Object.keys(DENSITY_STEPS) as DensityStep[]).map((k) => ({ value: k, label: language === "en" ? DENSITY_EN[k] : DENSITY_STEPS[k][0] }))}
                onChange={(v) => persistUiScale({ density: v })}
              />
            </RowView>
            {isDesktopShell() ? <RowView testId="settings-row-appearance-zoom" title={t("settings.zoom")} subtitle={t("settings.zoomKeys")} value={`${zoomPercent}%`} /> : null}
          </div>
        );
      case "rail":
        return (
          <RowView key={row.key} testId={testId} title={title}>
            <div style={{ display: "flex", flexWrap: "wrap", gap: 8 }}>
              {HIDEABLE_RAIL_TABS.map((tab) => {
                const shown = !railHidden.includes(tab);
                return (
                  <label key={tab} data-testid={`settings-rail-${tab}`} style={{ display: "inline-flex", alignItems: "center", gap: 6, fontSize: 13 }}>
                    <input
                      type="checkbox"
                      style={{ accentColor: theme.colors.accent, margin: 0 }}
                      checked={shown}
                      onChange={() => saveRailHidden(shown ? [...railHidden, tab] : railHidden.filter((x) => x !== tab))}
                    />
                    {t(`nav.${tab}`)}
                  </label>
                );
              })}
            </div>
          </RowView>
        );
      default:
        return null;
    }
  };
  return <>{rows.map(rowFor)}</>;
}
