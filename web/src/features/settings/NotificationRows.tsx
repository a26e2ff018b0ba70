// The notification category on the desktop: on/off, the chime, quiet hours
// and the muted agents, each change saved with the notification settings.
import { useState, useSyncExternalStore } from "react";
import { playChime } from "#/features/notify/chime";
import { notifyProfileKey, parseClock, readNotifySettings, saveNotifySettings, subscribeNotifySettings, type NotifySettings } from "#/features/notify/settings";
import { theme } from "#/platform/appearance/theme";
import type { HubConfig } from "#/platform/hubConfig";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { SettingsRow } from "./catalog";
import { Switch } from "#/ui/Switch";
import { RowView, TextButton } from "./RowParts";
import { useLabels } from "./useLabels";
import "./texts";

function ClockField({ value, fallback, label, testId, onSave }: { value: string; fallback: string; label: string; testId: string; onSave(v: string): void }) {
  const [text, setText] = useState(value);
  const c = theme.colors;
  return (
    <label style={{ display: "inline-flex", alignItems: "center", gap: 6, fontSize: 13, color: c.textSecondary }}>
      {label}
      <input
        data-testid={testId}
        value={text}
        placeholder={fallback}
        onChange={(e) => setText(e.target.value)}
        onBlur={() => {
          const next = parseClock(text) === null ? fallback : text.trim();
          setText(next);
          onSave(next);
        }}
        style={{ width: 64, padding: "4px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}
      />
    </label>
  );
}

export function NotificationRows({ rows, cfg }: { rows: readonly SettingsRow[]; cfg: HubConfig }) {
  const { t, pick } = useLabels();
  const s = useSyncExternalStore(subscribeNotifySettings, readNotifySettings);
  const save = (patch: Partial<NotifySettings>) => saveNotifySettings({ ...readNotifySettings(), ...patch });
  const profileKey = notifyProfileKey(cfg);
  const muted = s.mutedByProfile[profileKey] ?? [];
  const off = !s.enabled;

  const rowFor = (row: SettingsRow) => {
    const testId = `settings-row-notifications-${row.key}`;
    const title = pick(row.label, row.labelEn);
    switch (row.key) {
      case "enabled":
        return <RowView key={row.key} testId={testId} title={title} right={<Switch on={s.enabled} onChange={(v) => save({ enabled: v })} label={title} testId="settings-notify-enabled" />} />;
      case "sound":
        return (
          <RowView
            key={row.key}
            testId={testId}
            title={title}
            disabled={off}
            right={
              <Switch
                on={s.soundEnabled}
                disabled={off}
                label={title}
                testId="settings-notify-sound"
                onChange={(v) => {
                  save({ soundEnabled: v });
                  if (v) playChime();
                }}
              />
            }
          />
        );
      case "quiet":
        return (
          <RowView
            key={row.key}
            testId={testId}
            title={title}
            disabled={off}
            subtitle={s.quiet.enabled ? t("settings.quietOn", { v0: s.quiet.start, v1: s.quiet.end }) : t("settings.quietOff")}
            right={<Switch on={s.quiet.enabled} disabled={off} label={title} testId="settings-notify-quiet" onChange={(v) => save({ quiet: { ...s.quiet, enabled: v } })} />}
          >
            {s.quiet.enabled ? (
              <div style={{ display: "flex", gap: 16 }}>
                <ClockField value={s.quiet.start} fallback="22:00" label={t("settings.quietFrom")} testId="settings-quiet-start" onSave={(v) => save({ quiet: { ...readNotifySettings().quiet, start: v } })} />
                <ClockField value={s.quiet.end} fallback="08:00" label={t("settings.quietTo")} testId="settings-quiet-end" onSave={(v) => save({ quiet: { ...readNotifySettings().quiet, end: v } })} />
              </div>
            ) : null}
          </RowView>
        );
      case "muted":
        return (
          <RowView key={row.key} testId={testId} title={title} disabled={off} subtitle={muted.length ? undefined : t("settings.mutedNone")}>
            {muted.length ? (
              <div style={{ display: "flex", flexDirection: "column", gap: 6 }}>
                {muted.map((alias) => (
                  <div key={alias} style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 13 }}>
                    <span style={{ flex: 1 }}>{alias}</span>
                    <TextButton
                      label={t("settings.unmute")}
                      testId={`settings-unmute-${alias}`}
                      onPress={() => save({ mutedByProfile: { ...s.mutedByProfile, [profileKey]: muted.filter((m) => m !== alias) } })}
                    />
                  </div>
                ))}
              </div>
            ) : null}
          </RowView>
        );
      case "diagnostics":
        return <RowView key={row.key} testId={testId} title={title} subtitle={t("settings.notifyDiagnosticsHint")} disabled />;
      default:
        return <RowView key={row.key} testId={testId} title={title} />;
    }
  };
  return <>{rows.map(rowFor)}</>;
}
