// "成员与权限": the network's members with their roles; owners and admins
// create accounts, change roles and remove members here. What is offered
// follows the member rules; the Hub checks every write again.
import { useCallback, useEffect, useState, type CSSProperties } from "react";
import {
  fetchAgentGrants,
  fetchAgentGroups,
  fetchNetworkMembers,
  fetchTaskGrants,
  removeNetworkMember,
  saveAgentGrants,
  saveTaskGrants,
  updateMemberRole,
  type NetworkMember,
} from "#/hub/account/api";
import { fetchAuthMe, forgetAuthMeFor, pickDefaultNetworkId } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import "#/i18n/tables/members";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { readEditorState } from "./accessState";
import { CreateAccountDialog } from "./CreateAccountDialog";
import { MemberEditor } from "./MemberEditor";
import { saveSteps, type SaveStep } from "./grantPayloads";
import { canManageUsers, managedDepartmentIds, memberRowRights, offeredRoles, type Viewer } from "./memberRights";
import { runSaveSteps } from "./saveRun";
import { TeamTree } from "./TeamTree";

type Load =
  | { kind: "loading" }
  | { kind: "noNetwork" }
  | { kind: "failed"; reason: string }
  | { kind: "ready"; networkId: string; viewer: Viewer; managed: string[]; members: NetworkMember[] };

type Notice = { tone: "ok" | "failed"; text: string } | null;

const nameOf = (m: NetworkMember) => m.display_name || m.username || m.user_id;

// Owners and admins see every agent; others what their grants name.
function accessSummary(m: NetworkMember, t: (key: string, params?: Record<string, unknown>) => string): string {
  if (m.role === "owner" || m.role === "admin" || m.agent_access === "all") return t("users.agents.all");
  const agents = t("users.agents.count", { count: m.agent_grant_count ?? 0 });
  return m.agent_group_count ? `${agents} · ${t("users.agents.groups", { count: m.agent_group_count })}` : agents;
}

export function MembersScreen({ cfg, userId }: { cfg: HubConfig; userId?: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [creating, setCreating] = useState(false);
  const [removing, setRemoving] = useState<NetworkMember | null>(null);
  const [editing, setEditing] = useState<NetworkMember | null>(null);
  const [busyUser, setBusyUser] = useState<string | null>(null);
  const [notice, setNotice] = useState<Notice>(null);
  const reload = useCallback(() => setAttempt((n) => n + 1), []);

  useEffect(() => {
    const controller = new AbortController();
    const live = () => !controller.signal.aborted;
    void (async () => {
      try {
        const me = await fetchAuthMe(cfg);
        const networkId = cfg.networkId ?? pickDefaultNetworkId(me);
        if (!live()) return;
        if (!networkId) return setLoad({ kind: "noNetwork" });
        const network = (me.networks ?? []).find((n) => n?.network_id === networkId);
        const viewer: Viewer = { userId: me.user?.user_id ?? userId ?? "", hubRole: me.user?.role, memberRole: network?.member_role };
        const members = await fetchNetworkMembers(cfg, networkId);
        const managed = managedDepartmentIds((network as { managed_department_ids?: unknown } | undefined)?.managed_department_ids);
        if (live()) setLoad({ kind: "ready", networkId, viewer, managed, members });
      } catch (error) {
        if (live()) setLoad({ kind: "failed", reason: error instanceof Error ? error.message : String(error) });
      }
    })();
    return () => controller.abort();
  }, [cfg, userId, attempt]);

  const changeRole = async (networkId: string, viewer: Viewer, member: NetworkMember, role: string) => {
    setBusyUser(member.user_id);
    setNotice(null);
    const rights = memberRowRights(viewer, member);
    const before = member.role ?? "member";
    try {
      let loaded = readEditorState(before, null, null, false);
      if (rights.canEditAccess) {
        const [agents, tasks, groups] = await Promise.all([fetchAgentGrants(cfg, networkId, member.user_id), fetchTaskGrants(cfg, networkId, member.user_id), fetchAgentGroups(cfg, networkId)]);
        loaded = readEditorState(before, agents, tasks, groups !== null, member.agent_access);
      }
      const steps = saveSteps(loaded, { ...loaded, role }, rights.canEditAccess);
      const send = (step: SaveStep) => {
        if (step.kind === "role") return updateMemberRole(cfg, networkId, member.user_id, step.role);
        if (step.kind === "taskGrants") return saveTaskGrants(cfg, networkId, member.user_id, step.body);
        return saveAgentGrants(cfg, networkId, member.user_id, step.body);
      };
      const outcome = await runSaveSteps(steps, send);
      setNotice(outcome.failed ? { tone: "failed", text: t("users.saveFailed", { reason: outcome.failed.reason }) } : { tone: "ok", text: t("users.saved") });
    } catch (error) {
      setNotice({ tone: "failed", text: t("users.saveFailed", { reason: error instanceof Error ? error.message : String(error) }) });
    } finally {
      setBusyUser(null);
      forgetAuthMeFor(cfg);
      reload();
    }
  };

  const remove = async (networkId: string, member: NetworkMember) => {
    setRemoving(null);
    setBusyUser(member.user_id);
    try {
      await removeNetworkMember(cfg, networkId, member.user_id);
      setNotice({ tone: "ok", text: t("users.removed", { name: nameOf(member) }) });
    } catch (error) {
      setNotice({ tone: "failed", text: t("users.saveFailed", { reason: error instanceof Error ? error.message : String(error) }) });
    } finally {
      setBusyUser(null);
      reload();
    }
  };

  const card: CSSProperties = { padding: 18, borderRadius: 14, border: `1px solid ${c.border}`, background: c.card };
  const button: CSSProperties = { padding: "7px 14px", borderRadius: 8, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" };

  const ready = load.kind === "ready" ? load : null;
  const manages = ready ? canManageUsers(ready.viewer) : false;
  return (
    <div data-testid="members-screen" style={{ flex: 1, minHeight: 0, overflowY: "auto", fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <div style={{ maxWidth: 880, margin: "0 auto", padding: "22px 24px 32px", boxSizing: "border-box" }}>
        <div style={{ display: "flex", alignItems: "flex-end", gap: 16 }}>
          <div style={{ flex: 1 }}>
            <h1 style={{ margin: 0, fontSize: 20, fontWeight: 650 }}>{t("users.title")}</h1>
            <div style={{ marginTop: 4, fontSize: 13, color: c.textSecondary }}>
              {ready ? `${t("users.subtitle")} · ${t(ready.members.length === 1 ? "users.count.one" : "users.count", { count: ready.members.length })}` : t("users.subtitle")}
            </div>
          </div>
          {ready && manages ? (
            <button type="button" data-testid="members-create" onClick={() => setCreating(true)} style={{ ...button, border: "none", background: c.accent, color: "#fff", fontWeight: 600 }}>
              {t("users.create")}
            </button>
          ) : null}
        </div>

        {notice ? (
          <div data-testid="members-notice" role="status" style={{ marginTop: 14, padding: "10px 14px", borderRadius: 10, fontSize: 13, color: notice.tone === "ok" ? c.running : c.failed, background: `color-mix(in srgb, ${notice.tone === "ok" ? c.running : c.failed} 9%, transparent)` }}>
            {notice.text}
          </div>
        ) : null}

        {load.kind === "loading" ? <div style={{ ...card, marginTop: 18, fontSize: 13, color: c.textMuted }}>{t("users.loading")}</div> : null}
        {load.kind === "noNetwork" ? <div style={{ ...card, marginTop: 18, fontSize: 13, color: c.textSecondary }}>{t("users.noNetwork")}</div> : null}
        {load.kind === "failed" ? (
          <div style={{ ...card, marginTop: 18, display: "flex", alignItems: "center", gap: 12 }}>
            <span style={{ flex: 1, fontSize: 13, color: c.failed }}>{t("users.loadFailed", { reason: load.reason })}</span>
            <button type="button" onClick={reload} style={button}>
              {t("users.retry")}
            </button>
          </div>
        ) : null}

        {ready ? (
          <>
            {!manages ? <div style={{ marginTop: 14, fontSize: 12.5, color: c.textMuted }}>{t("users.notManager")}</div> : null}
            <ul data-testid="members-list" style={{ ...card, listStyle: "none", margin: "18px 0 0", padding: 6 }}>
              {ready.members.map((member, index) => {
                const rights = memberRowRights(ready.viewer, member);
                const role = member.role ?? "member";
                const self = member.user_id === ready.viewer.userId;
                return (
                  <li
                    key={member.user_id}
                    data-testid="member-row"
                    data-user={member.username}
                    style={{ display: "flex", alignItems: "center", gap: 12, padding: "10px 12px", borderTop: index === 0 ? "none" : `1px solid ${c.border}` }}
                  >
                    <span aria-hidden style={{ width: 32, height: 32, flex: "none", borderRadius: 16, display: "flex", alignItems: "center", justifyContent: "center", fontSize: 13.5, fontWeight: 600, color: c.accent, background: `color-mix(in srgb, ${c.accent} 14%, transparent)` }}>
                      {Array.from(nameOf(member))[0]?.toUpperCase()}
                    </span>
                    <span style={{ flex: 1, minWidth: 0 }}>
                      <span style={{ display: "block", fontSize: 13.5, fontWeight: 550, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                        {nameOf(member)}
                        {self ? <span style={{ color: c.textMuted, fontWeight: 400 }}>{t("users.you")}</span> : null}
                      </span>
                      <span style={{ display: "block", marginTop: 2, fontSize: 12, color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                        {member.username && member.display_name ? `@${member.username} · ` : ""}
                        {role === "owner" || role === "admin" ? t("users.adminSeesAll") : t(`users.roleHint.${role === "viewer" ? "viewer" : "member"}`)}
                      </span>
                    </span>
                    <span data-testid="member-access" style={{ flex: "none", fontSize: 12, color: c.textSecondary, whiteSpace: "nowrap" }}>
                      {accessSummary(member, t)}
                    </span>
                    {rights.canChangeRole ? (
                      <select
                        data-testid="member-role"
                        aria-label={t("users.changeRole", { name: nameOf(member) })}
                        value={role}
                        disabled={busyUser === member.user_id}
                        onChange={(e) => void changeRole(ready.networkId, ready.viewer, member, e.target.value)}
                        style={{ padding: "5px 8px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 }}
                      >
                        {offeredRoles(ready.viewer)
                          .concat(offeredRoles(ready.viewer).includes(role) ? [] : [role])
                          .map((r) => (
                            <option key={r} value={r}>
                              {t(`users.role.${r}`)}
                            </option>
                          ))}
                      </select>
                    ) : (
                      <span data-testid="member-role-label" style={{ padding: "3px 10px", borderRadius: 999, fontSize: 12, color: role === "owner" ? c.accent : c.textSecondary, background: `color-mix(in srgb, ${role === "owner" ? c.accent : c.text} 8%, transparent)` }}>
                        {t(`users.role.${role}`)}
                      </span>
                    )}
                    {rights.canEditAccess || rights.canChangeRole || (role === "admin" && manages && !self) ? (
                      <button type="button" data-testid="member-edit" disabled={busyUser === member.user_id} onClick={() => setEditing(member)} style={{ ...button, padding: "5px 10px", fontSize: 12 }}>
                        {t("users.edit")}
                      </button>
                    ) : null}
                    {rights.canRemove ? (
                      <button type="button" data-testid="member-remove" disabled={busyUser === member.user_id} onClick={() => setRemoving(member)} style={{ ...button, padding: "5px 10px", fontSize: 12, color: c.failed }}>
                        {t("users.remove")}
                      </button>
                    ) : null}
                  </li>
                );
              })}
            </ul>
            <p style={{ margin: "14px 2px 0", fontSize: 12, lineHeight: 1.6, color: c.textMuted }}>{t("users.footer")}</p>
            <p style={{ margin: "6px 2px 0", fontSize: 12, lineHeight: 1.6, color: c.textMuted }}>{t("users.resetGuide")}</p>
            <TeamTree cfg={cfg} networkId={ready.networkId} viewer={{ userId: ready.viewer.userId, admin: manages, viewer: ready.viewer.memberRole === "viewer" }} members={ready.members} />
          </>
        ) : null}
      </div>

      {creating && ready ? (
        <CreateAccountDialog
          cfg={cfg}
          networkId={ready.networkId}
          roles={offeredRoles(ready.viewer)}
          onClose={() => setCreating(false)}
          onCreated={(name) => {
            setCreating(false);
            setNotice({ tone: "ok", text: t("users.created", { name }) });
            reload();
          }}
        />
      ) : null}
      {editing && ready ? (
        <MemberEditor
          cfg={cfg}
          networkId={ready.networkId}
          viewer={ready.viewer}
          managedDepartmentIds={ready.managed}
          member={editing}
          onClose={() => {
            setEditing(null);
            reload();
          }}
          onSaved={() => {
            setEditing(null);
            setNotice({ tone: "ok", text: t("users.saved") });
            forgetAuthMeFor(cfg);
            reload();
          }}
        />
      ) : null}
      {removing && ready ? (
        <Modal label={t("users.remove")} onClose={() => setRemoving(null)} width={400} testId="members-remove-dialog">
          <p style={{ margin: 0, fontSize: 13.5, lineHeight: 1.6 }}>{t("users.removeConfirm", { name: nameOf(removing) })}</p>
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 18 }}>
            <button type="button" onClick={() => setRemoving(null)} style={button}>
              {t("users.cancel")}
            </button>
            <button type="button" data-testid="members-remove-confirm" onClick={() => void remove(ready.networkId, removing)} style={{ ...button, border: "none", background: c.failed, color: "#fff", fontWeight: 600 }}>
              {t("users.confirm")}
            </button>
          </div>
        </Modal>
      ) : null}
    </div>
  );
}
