// The pages and rows of the settings screen that other features own: the
// password and devices pages, the avatar page, the update row and the
// changelog page. Each slot here draws a small placeholder until its
// feature lands; this file is the only one that names them.
import type { ReactNode } from "react";
import type { HubConfig } from "#/platform/hubConfig";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { UpdateSource } from "./aboutLines";
import { AvatarPage as UserAvatarPage } from "#/features/avatar/AvatarPage";
import { RowView } from "./RowParts";
import "./texts";

export interface AccountPageProps {
  cfg: HubConfig;
  // The page is done (a changed password): back to the category.
  onDone(): void;
}

function Pending({ testId }: { testId: string }) {
  const { t } = useTranslation();
  return (
    <div data-testid={testId} style={{ padding: "24px 4px", color: theme.colors.textMuted, fontSize: 14 }}>
      {t("settings.pending")}
    </div>
  );
}

type AccountPage = (props: AccountPageProps) => ReactNode;

export const ChangePasswordPage: AccountPage = () => <Pending testId="settings-page-changePassword" />;
export const DevicesPage: AccountPage = () => <Pending testId="settings-page-loginDevices" />;
export const AvatarPage: AccountPage = ({ cfg }) => (
  <div data-testid="settings-page-avatar">
    <UserAvatarPage cfg={cfg} />
  </div>
);
export const ChangelogPage = () => <Pending testId="settings-page-changelog" />;

// The "软件更新" row: its state and a manual check on press.
export function UpdateCheckRow({ title }: { title: string }) {
  const { t } = useTranslation();
  return <RowView testId="settings-row-about-update" title={title} value={t("settings.pending")} />;
}

// What the diagnostics copy says about updates.
export const updateDiagnostics = (): { source: UpdateSource; kind: string } => ({ source: null, kind: "idle" });

// The versions of the built-in release notes, newest first.
export const builtinNoteVersions = (): readonly string[] => [];
