// The pages and rows of the settings screen that other features own: the
// password and devices pages, the avatar page, the update row and the
// changelog page. This file is the only one that names them.
import type { ReactNode } from "react";
import type { HubConfig } from "#/platform/hubConfig";
import { theme } from "#/platform/appearance/theme";
import type { UpdateSource } from "./aboutLines";
import { AvatarPage as UserAvatarPage } from "#/features/avatar/AvatarPage";
import { ChangePasswordPage as AccountPasswordPage } from "#/features/account/ChangePasswordPage";
import { DevicesPage as AccountDevicesPage } from "#/features/account/DevicesPage";
import { ChangelogPage as ReleaseChangelogPage } from "#/features/changelog/ChangelogPage";
import { builtinEntries } from "#/features/changelog/refresh";
import { Spinner } from "#/features/shell/Spinner";
import { desktopUpdates } from "#/features/update/desktopUpdates";
import { useUpdateRow } from "#/features/update/UpdateCheckRow";
import { RowView } from "./RowParts";
import "./texts";

export interface AccountPageProps {
  cfg: HubConfig;
  // The page is done (a changed password): back to the category.
  onDone(): void;
  // The account was saved with a new token.
  onAccountChanged?(saved: HubConfig): void | Promise<void>;
}

type AccountPage = (props: AccountPageProps) => ReactNode;

export const ChangePasswordPage: AccountPage = ({ cfg, onAccountChanged }) => (
  <div data-testid="settings-page-changePassword">
    <AccountPasswordPage cfg={cfg} onAccountChanged={onAccountChanged} embedded />
  </div>
);
export const DevicesPage: AccountPage = ({ cfg }) => (
  <div data-testid="settings-page-loginDevices">
    <AccountDevicesPage cfg={cfg} embedded />
  </div>
);
export const AvatarPage: AccountPage = ({ cfg }) => (
  <div data-testid="settings-page-avatar">
    <UserAvatarPage cfg={cfg} />
  </div>
);
export const ChangelogPage = () => (
  <div data-testid="settings-page-changelog">
    <ReleaseChangelogPage />
  </div>
);

// The "软件更新" row: its state and a manual check on press.
export function UpdateCheckRow({ title }: { title: string }) {
  const { row, state, colour, check } = useUpdateRow();
  return (
    <div data-testid="update-check-row" data-state={state.kind}>
      <RowView
        testId="settings-row-about-update"
        title={title}
        subtitle={row.detail ?? undefined}
        disabled={!row.actionable}
        onPress={check}
        right={
          <span style={{ display: "flex", alignItems: "center", gap: 6, flex: "none", maxWidth: "55%" }}>
            <span data-testid="update-row-label" style={{ fontSize: 13, color: row.tone === "muted" ? theme.colors.textSecondary : colour, textAlign: "right" }}>
              {row.label}
            </span>
            {row.busy ? <Spinner size={12} /> : null}
          </span>
        }
      />
    </div>
  );
}

// What the diagnostics copy says about updates.
export const updateDiagnostics = (): { source: UpdateSource; kind: string } => ({
  source: desktopUpdates.offer()?.source ?? null,
  kind: desktopUpdates.snapshot().kind,
});

// The versions of the built-in release notes, newest first.
export const builtinNoteVersions = (): readonly string[] => builtinEntries().map((e) => e.version);
