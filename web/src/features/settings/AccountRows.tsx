// The account category: the saved accounts, the pages of this account and
// signing out.
import { useCallback, useEffect, useState } from "react";
import type { ReauthProfile } from "#/features/entry/LoginScreen";
import { fetchAuthMe } from "#/hub/account/authMe";
import { maskedHubHost } from "#/hub/account/mask";
import { probeSavedSessions, reverifyCurrentAccount } from "#/hub/account/savedSessions";
import { accountRowActions, LOCAL_WORKSPACE_PROFILE_ID } from "#/hub/account/rowActions";
import { useTranslation } from "#/i18n/translate";
import { useWeakPassword } from "#/features/account/useWeakPassword";
import { WeakPasswordBanner } from "#/features/shell/Banners";
import "#/features/account/texts";
import { theme } from "#/platform/appearance/theme";
import { clearProfileUnauthorized, profileAuthRevision, verifyProfileCredentialWith } from "#/platform/credentials";
import type { HubConfig } from "#/platform/hubConfig";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { profiles, type ProfileMeta } from "#/platform/profiles";
import { openWorkspaceWindow } from "#/platform/windows/workspaceWindow";
import { Modal } from "#/ui/Modal";
import { accountCopyLine, accountLine, groupAccounts, readStorageDiagnostics, type StorageSummary } from "./accountList";
import type { SettingsDetail, SettingsRow } from "./catalog";
import { copyTextFromClick } from "./clipboardText";
import { leaveAllLocalIpcScopes } from "./leaveLocalIpc";
import { RowView, TextButton } from "./RowParts";
import { useLabels } from "./useLabels";
import "./texts";

export interface SettingsSessionActions {
  switchAccount(profileId: string): Promise<void>;
  signOut(): Promise<void>;
  addAccount(): void;
  reauthenticate(profile: ReauthProfile): void;
  // The account was saved with a new token (a changed password): this
  // window takes it over and the main window reloads it.
  accountEdited(profileId: string): Promise<void>;
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e ?? ""));

function ConfirmDialog({ title, body, confirm, onConfirm, onClose, testId }: { title: string; body: string; confirm: string; onConfirm(): void; onClose(): void; testId: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <Modal label={title} onClose={onClose} testId={testId}>
      <h2 style={{ margin: "0 0 10px", fontSize: 16 }}>{title}</h2>
      <p style={{ margin: "0 0 18px", fontSize: 13, color: c.textSecondary, whiteSpace: "pre-line", overflowWrap: "anywhere" }}>{body}</p>
      <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
        <TextButton label={t("settings.cancel")} onPress={onClose} testId={`${testId}-cancel`} />
        <TextButton label={confirm} onPress={onConfirm} testId={`${testId}-confirm`} danger />
      </div>
    </Modal>
  );
}

export function AccountRows({
  rows,
  cfg,
  actions,
  openDetail,
}: {
  rows: readonly SettingsRow[];
  cfg: HubConfig;
  actions: SettingsSessionActions;
  openDetail(detail: SettingsDetail): void;
}) {
  const { t, pick } = useLabels();
  const [list, setList] = useState<ProfileMeta[]>([]);
  const [storage, setStorage] = useState<StorageSummary | null>(null);
  const [notice, setNotice] = useState("");
  const [confirm, setConfirm] = useState<{ kind: "remove" | "logout"; profile: ProfileMeta } | null>(null);
  const local = cfg.profileId === LOCAL_WORKSPACE_PROFILE_ID;
  const weak = useWeakPassword(cfg) && !local;

  const reload = useCallback(() => {
    profiles.listHubProfiles().then(
      (l) => setList(l.profiles),
      () => setList([]),
    );
    profiles.getDesktopStorageDiagnostics().then(
      (d) => setStorage(readStorageDiagnostics(d)),
      () => setStorage(null),
    );
  }, []);
  useEffect(reload, [reload]);

  // On open: the current account asked again when it is flagged, the other
  // saved ones probed; either finding something reloads the list.
  useEffect(() => {
    let live = true;
    const again = () => live && reload();
    void (async () => {
      const listed = await profiles.listHubProfiles().catch(() => null);
      if (!listed || !live) return;
      const mine = listed.profiles.find((p) => p.profileId === cfg.profileId);
      const checks: Array<Promise<boolean>> = [
        probeSavedSessions(listed.profiles, cfg.profileId, {
          loadSavedProfileConfig: (id) => profiles.loadSavedProfileConfig(id),
          markHubProfileRequiresReauth: (id, required, token) => profiles.markHubProfileRequiresReauth(id, required, token),
        }),
      ];
      if (mine?.requiresReauth)
        checks.push(
          reverifyCurrentAccount(cfg, {
            verifyProfileCredentialWith,
            fetchAuthMe,
            markHubProfileRequiresReauth: (id, required, token, revision) => profiles.markHubProfileRequiresReauth(id, required, token, revision),
            clearProfileUnauthorized,
            profileAuthRevision,
            reloadProfiles: () => undefined,
          }),
        );
      const found = await Promise.allSettled(checks);
      if (found.some((r) => r.status === "fulfilled" && r.value)) again();
    })();
    return () => {
      live = false;
    };
  }, [cfg, reload]);

  const current: ProfileMeta = list.find((p) => p.profileId === cfg.profileId) ?? { profileId: cfg.profileId ?? "", serverUrl: cfg.serverUrl, username: cfg.username, displayName: cfg.displayName };
  const fail = (e: unknown) => setNotice(t("settings.actionFailed", { msg: messageOf(e) }));

  const choose = (p: ProfileMeta) => {
    if (p.profileId === cfg.profileId) return;
    if (p.requiresReauth) actions.reauthenticate({ profileId: p.profileId, serverUrl: p.serverUrl, username: p.username, displayName: p.displayName });
    else actions.switchAccount(p.profileId).catch(fail);
  };
  const copy = (p: ProfileMeta) => {
    copyTextFromClick(accountCopyLine(p)).then(
      () => setNotice(t("settings.copied")),
      (e: unknown) => setNotice(t("settings.copyFailed", { msg: messageOf(e) })),
    );
  };
  const runConfirmed = async () => {
    const target = confirm;
    setConfirm(null);
    if (!target) return;
    try {
      if (target.kind === "logout" || target.profile.profileId === cfg.profileId) {
        await leaveAllLocalIpcScopes();
        await actions.signOut();
      } else {
        await profiles.removeHubProfile(target.profile.profileId);
        reload();
      }
    } catch (e) {
      fail(e);
    }
  };

  const c = theme.colors;
  const rowFor = (row: SettingsRow) => {
    const testId = `settings-row-account-${row.key}`;
    const title = pick(row.label, row.labelEn);
    switch (row.key) {
      case "profiles":
        return (
          <RowView key={row.key} testId={testId} title={title} value={storage ? t(storage.profileCount === 1 ? "settings.accountCount.one" : "settings.accountCount", { n: storage.profileCount }) : undefined}>
            {groupAccounts(list).map((g) => (
              <div key={`${g.local ? "local" : "hub"}:${g.host}`} style={{ marginBottom: 8 }}>
                <div style={{ fontSize: 12, color: c.textMuted, margin: "4px 0" }}>{g.local ? t("settings.localWorkspace") : g.host}</div>
                {g.profiles.map((p) => {
                  const line = accountLine(p);
                  const isCurrent = p.profileId === cfg.profileId;
                  const acts = accountRowActions({ ...p, current: isCurrent }, { canOpenWindow: isDesktopShell() && !isCurrent });
                  return (
                    <div key={p.profileId} data-testid={`settings-account-${p.profileId}`} style={{ display: "flex", alignItems: "center", gap: 8, padding: "6px 0" }}>
                      <button
                        type="button"
                        onClick={() => choose(p)}
                        style={{ flex: 1, minWidth: 0, display: "flex", gap: 8, alignItems: "baseline", padding: 0, border: "none", background: "transparent", color: c.text, fontSize: 14, textAlign: "left", cursor: isCurrent ? "default" : "pointer" }}
                      >
                        <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{line.name}</span>
                        {line.username ? <span style={{ fontSize: 12, color: c.textMuted }}>{line.username}</span> : null}
                        {isCurrent ? <span style={{ fontSize: 11, color: c.accent }}>{t("settings.current")}</span> : null}
                        {p.requiresReauth ? <span style={{ fontSize: 11, color: c.failed }}>{t("settings.needsSignIn")}</span> : null}
                      </button>
                      {acts.includes("openWindow") ? (
                        <TextButton label={t("settings.accountOpenWindow")} onPress={() => void openWorkspaceWindow(p, maskedHubHost).catch(fail)} testId={`settings-account-window-${p.profileId}`} />
                      ) : null}
                      {acts.includes("copy") ? <TextButton label={t("settings.accountCopy")} onPress={() => copy(p)} testId={`settings-account-copy-${p.profileId}`} /> : null}
                      {acts.includes("remove") ? (
                        <TextButton label={t("settings.accountRemove")} onPress={() => setConfirm({ kind: "remove", profile: p })} testId={`settings-account-remove-${p.profileId}`} danger />
                      ) : null}
                    </div>
                  );
                })}
              </div>
            ))}
            {storage ? (
              <div data-testid="settings-data-folder" style={{ fontSize: 12, color: c.textMuted, overflowWrap: "anywhere" }}>
                {t("settings.dataFolder")}：{storage.root}
                {storage.corruptBackups ? t("settings.dataFolderBackups", { n: storage.corruptBackups }) : ""}
              </div>
            ) : null}
          </RowView>
        );
      case "avatar":
        return <RowView key={row.key} testId={testId} title={title} chevron onPress={() => openDetail("avatar")} />;
      case "addAccount":
        return <RowView key={row.key} testId={testId} title={title} chevron onPress={actions.addAccount} />;
      case "devices":
        return <RowView key={row.key} testId={testId} title={title} chevron onPress={() => openDetail("loginDevices")} />;
      case "changePassword":
        // The local workspace's password is the native stored credential's.
        return local ? null : (
          <RowView key={row.key} testId={testId} title={title} subtitle={weak ? t("password.weakRowHint") : undefined} chevron onPress={() => openDetail("changePassword")} />
        );
      case "storage":
        return <RowView key={row.key} testId={testId} title={title} subtitle={t("settings.otherArea")} disabled />;
      case "switchAccount":
        return <RowView key={row.key} testId={testId} title={title} subtitle={t("settings.switchHint")} />;
      case "logout":
        return <RowView key={row.key} testId={testId} title={title} danger onPress={() => setConfirm({ kind: "logout", profile: current })} />;
      default:
        return null;
    }
  };

  return (
    <>
      {weak ? (
        <div style={{ paddingBottom: 10 }}>
          <WeakPasswordBanner onChange={() => openDetail("changePassword")} />
        </div>
      ) : null}
      {rows.map(rowFor)}
      {notice ? (
        <div role="status" data-testid="settings-account-notice" style={{ padding: "10px 16px", fontSize: 12, color: c.textSecondary, borderTop: `1px solid ${c.border}` }}>
          {notice}
        </div>
      ) : null}
      {confirm ? (
        <ConfirmDialog
          testId={confirm.kind === "logout" ? "settings-logout-dialog" : "settings-remove-dialog"}
          title={t(confirm.kind === "logout" ? "settings.logoutTitle" : "settings.removeTitle")}
          body={t(confirm.kind === "logout" ? "settings.logoutBody" : "settings.removeBody", { host: maskedHubHost(confirm.profile.serverUrl), user: confirm.profile.username ?? "" })}
          confirm={t(confirm.kind === "logout" ? "settings.logoutConfirm" : "settings.removeConfirm")}
          onConfirm={() => void runConfirmed()}
          onClose={() => setConfirm(null)}
        />
      ) : null}
    </>
  );
}

