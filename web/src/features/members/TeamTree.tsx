// "Agent 团队": the agents' own team tree of a network, with the writes the
// team rules offer this viewer. A Hub without teams hides the section; a
// refused write is shown and the tree is read again as the Hub holds it. A
// Hub that reports a version older than teams is not asked at all.
import { useEffect, useState, type CSSProperties } from "react";
import { HubRequestError } from "#/hub/account/request";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchServerVersion } from "#/hub/identity";
import { createTeam, deleteTeam, fetchTeams, patchTeam, setNodeTeam, teamsGated, type AgentTeam } from "#/hub/teams";
import "#/i18n/tables/members";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { teamErrorKey } from "./teamErrors";
import { leadChoices, ownerChoices, type PickerPerson } from "./teamPickers";
import { teamRights, type TeamViewer } from "./teamRights";
import { teamRows, type TeamAgent } from "./teamTree";

type Load = { kind: "loading" } | { kind: "none" } | { kind: "failed"; reason: string } | { kind: "ready"; teams: AgentTeam[]; agents: TeamAgent[] };
type Dialog = { kind: "create"; parentId: string | null } | { kind: "rename"; team: AgentTeam } | { kind: "delete"; team: AgentTeam; agents: number } | null;

const str = (v: unknown) => (typeof v === "string" ? v : "");

export function TeamTree({ cfg, networkId, viewer, members = [] }: { cfg: HubConfig; networkId: string; viewer: TeamViewer; members?: readonly PickerPerson[] }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [attempt, setAttempt] = useState(0);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [name, setName] = useState("");
  const [notice, setNotice] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    const scoped: HubConfig = { ...cfg, networkId };
    const read = async () => {
      if (teamsGated(await fetchServerVersion(scoped))) return [null, null] as const;
      return Promise.all([fetchTeams(cfg, networkId), fetchHubNodes(scoped, { light: true }).catch(() => null)]);
    };
    read().then(
      ([teams, nodes]) => {
        if (!live) return;
        if (teams === null) return setLoad({ kind: "none" });
        const agents = (Array.isArray(nodes?.nodes) ? nodes.nodes : [])
          .map((n) => ({ node_id: str(n.node_id), alias: str(n.alias), display_name: str(n.display_name) }))
          .filter((a) => a.node_id && a.alias && str((nodes?.nodes ?? []).find((n) => n.node_id === a.node_id)?.role) !== "host_supervisor");
        setLoad({ kind: "ready", teams, agents });
      },
      (error) => live && setLoad({ kind: "failed", reason: error instanceof Error ? error.message : String(error) }),
    );
    return () => {
      live = false;
    };
  }, [cfg, networkId, attempt]);

  if (load.kind === "none") return null;

  const write = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setNotice(null);
    try {
      await action();
      setNotice({ ok: true, text: t("users.teams.saved") });
    } catch (error) {
      const status = error instanceof HubRequestError ? error.status : 0;
      setNotice({ ok: false, text: t(teamErrorKey(error instanceof Error ? error.message : undefined, status)) });
    }
    setBusy(false);
    setDialog(null);
    setAttempt((n) => n + 1);
  };

  const card: CSSProperties = { marginTop: 22, padding: 18, borderRadius: 14, border: `1px solid ${c.border}`, background: c.card };
  const small: CSSProperties = { padding: "4px 10px", borderRadius: 7, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" };
  const select: CSSProperties = { ...small, background: c.bg, maxWidth: 150 };

  const ready = load.kind === "ready" ? load : null;
  const rights = ready ? teamRights(ready.teams, viewer) : null;
  const { rows, unassigned } = ready ? teamRows(ready.teams, ready.agents) : { rows: [], unassigned: [] };
  const canCreateTop = viewer.admin;

  const agentLine = (agent: TeamAgent, from: string | null, level: number) => {
    const targets = rows.filter((r) => r.team.id !== from && rights?.canAssign(from, r.team.id));
    const canRelease = from !== null && rights?.canAssign(from, null);
    return (
      <li key={agent.node_id} data-testid="team-agent" data-node-id={agent.node_id} style={{ display: "flex", alignItems: "center", gap: 8, padding: `5px 6px 5px ${28 + level * 18}px`, fontSize: 12.5, color: c.textSecondary }}>
        <span aria-hidden style={{ width: 6, height: 6, borderRadius: 3, background: c.textMuted }} />
        <span style={{ flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{agent.display_name && agent.display_name !== agent.alias ? `${agent.display_name} · ${agent.alias}` : agent.alias}</span>
        {targets.length > 0 || canRelease ? (
          <select
            data-testid="team-agent-assign"
            aria-label={t(from ? "users.teams.reassign" : "users.teams.assign")}
            value=""
            disabled={busy}
            onChange={(e) => {
              const to = e.target.value === "-" ? null : e.target.value;
              if (e.target.value) void write(() => setNodeTeam(cfg, networkId, agent.node_id, to));
            }}
            style={select}
          >
            <option value="">{t(from ? "users.teams.reassign" : "users.teams.assign")}</option>
            {targets.map((r) => (
              <option key={r.team.id} value={r.team.id}>
                {"　".repeat(r.level)}
                {r.team.name}
              </option>
            ))}
            {canRelease ? <option value="-">{t("users.teams.unassigned")}</option> : null}
          </select>
        ) : null}
      </li>
    );
  };

  return (
    <section data-testid="team-tree" style={card}>
      <div style={{ display: "flex", alignItems: "flex-start", gap: 12 }}>
        <div style={{ flex: 1 }}>
          <h2 style={{ margin: 0, fontSize: 15, fontWeight: 650 }}>{t("users.teams.title")}</h2>
          <p style={{ margin: "4px 0 0", fontSize: 12, lineHeight: 1.6, color: c.textMuted }}>{t("users.teams.intro")}</p>
        </div>
        {ready && canCreateTop ? (
          <button
            type="button"
            data-testid="team-create"
            onClick={() => {
              setName("");
              setDialog({ kind: "create", parentId: null });
            }}
            style={small}
          >
            {t("users.teams.new")}
          </button>
        ) : null}
      </div>
      {notice ? (
        <div data-testid="team-notice" role="status" style={{ marginTop: 10, padding: "8px 12px", borderRadius: 8, fontSize: 12.5, color: notice.ok ? c.running : c.failed, background: `color-mix(in srgb, ${notice.ok ? c.running : c.failed} 9%, transparent)` }}>
          {notice.text}
        </div>
      ) : null}
      {load.kind === "loading" ? <p style={{ fontSize: 12.5, color: c.textMuted }}>{t("users.teams.loading")}</p> : null}
      {load.kind === "failed" ? <p style={{ fontSize: 12.5, color: c.failed }}>{t("users.teams.failed", { reason: load.reason })}</p> : null}
      {ready && rights ? (
        <ul style={{ listStyle: "none", margin: "12px 0 0", padding: 0 }}>
          {rows.length === 0 ? <li style={{ padding: "6px 4px", fontSize: 12.5, color: c.textMuted }}>{t("users.teams.empty")}</li> : null}
          {rows.map((row) => {
            const editable = rights.canEdit(row.team.id);
            const blocking = rights.blockingChildren(row.team.id);
            const parents = [null, ...rows.map((r) => r.team.id)].filter((p) => p !== row.team.parentId && rights.canMove(row.team.id, p));
            return (
              <li key={row.team.id} data-testid="team-row" data-id={row.team.id}>
                <div style={{ display: "flex", alignItems: "center", gap: 8, padding: `7px 6px 7px ${6 + row.level * 18}px`, borderTop: `1px solid ${c.border}` }}>
                  <span data-testid="team-name" style={{ fontSize: 13.5, fontWeight: 600 }}>
                    {row.team.name}
                  </span>
                  <span data-testid="team-summary" style={{ flex: 1, minWidth: 0, fontSize: 12, color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                    {[
                      t("users.teams.agentCount", { n: row.agents.length }),
                      row.team.ownerUserId ? t("users.teams.ownerIs", { name: ownerChoices(row.team, members).find((o) => o.id === row.team.ownerUserId)?.label ?? row.team.ownerUserId }) : "",
                      row.team.lead ? t("users.teams.leadIs", { name: leadChoices(row.team, row.agents).find((o) => o.id === row.team.lead)?.label ?? row.team.lead }) : "",
                    ]
                      .filter(Boolean)
                      .join(" · ")}
                  </span>
                  {editable ? (
                    <>
                      <button
                        type="button"
                        data-testid="team-new-child"
                        disabled={busy}
                        onClick={() => {
                          setName("");
                          setDialog({ kind: "create", parentId: row.team.id });
                        }}
                        style={small}
                      >
                        {t("users.teams.newChild")}
                      </button>
                      <button
                        type="button"
                        data-testid="team-rename"
                        disabled={busy}
                        onClick={() => {
                          setName(row.team.name);
                          setDialog({ kind: "rename", team: row.team });
                        }}
                        style={small}
                      >
                        {t("users.teams.rename")}
                      </button>
                      {parents.length > 0 ? (
                        <select
                          data-testid="team-move"
                          aria-label={t("users.teams.move")}
                          value=""
                          disabled={busy}
                          onChange={(e) => e.target.value && void write(() => patchTeam(cfg, networkId, row.team.id, { parent_id: e.target.value === "-" ? null : e.target.value }))}
                          style={select}
                        >
                          <option value="">{t("users.teams.move")}</option>
                          {parents.map((p) => (
                            <option key={p ?? "-"} value={p ?? "-"}>
                              {p ? ready.teams.find((x) => x.id === p)?.name : t("users.teams.topLevel")}
                            </option>
                          ))}
                        </select>
                      ) : null}
                      <button
                        type="button"
                        data-testid="team-delete"
                        disabled={busy || blocking > 0}
                        title={blocking > 0 ? t("users.teams.deleteBlocked", { n: blocking }) : undefined}
                        onClick={() => setDialog({ kind: "delete", team: row.team, agents: row.agents.length })}
                        style={{ ...small, color: blocking > 0 ? c.textMuted : c.failed, cursor: blocking > 0 ? "not-allowed" : "pointer" }}
                      >
                        {t("users.teams.delete")}
                      </button>
                    </>
                  ) : null}
                </div>
                {editable ? (
                  <div data-testid="team-people" style={{ display: "flex", alignItems: "center", gap: 8, padding: `0 6px 7px ${6 + row.level * 18}px` }}>
                    <select
                      data-testid="team-owner"
                      aria-label={t("users.teams.owner")}
                      value={row.team.ownerUserId ?? "-"}
                      disabled={busy}
                      onChange={(e) => void write(() => patchTeam(cfg, networkId, row.team.id, { owner_user_id: e.target.value === "-" ? null : e.target.value }))}
                      style={select}
                    >
                      <option value="-">{row.team.ownerUserId ? t("users.teams.noOwner") : t("users.teams.owner")}</option>
                      {ownerChoices(row.team, members).map((o) => (
                        <option key={o.id} value={o.id}>
                          {o.label}
                        </option>
                      ))}
                    </select>
                    {leadChoices(row.team, row.agents).length > 0 ? (
                      <select
                        data-testid="team-lead"
                        aria-label={t("users.teams.lead")}
                        value={row.team.lead ?? "-"}
                        disabled={busy}
                        onChange={(e) => void write(() => patchTeam(cfg, networkId, row.team.id, { lead: e.target.value === "-" ? null : e.target.value }))}
                        style={select}
                      >
                        <option value="-">{row.team.lead ? t("users.teams.noLead") : t("users.teams.lead")}</option>
                        {leadChoices(row.team, row.agents).map((o) => (
                          <option key={o.id} value={o.id}>
                            {o.label}
                          </option>
                        ))}
                      </select>
                    ) : (
                      <span data-testid="team-lead-none" style={{ fontSize: 11.5, color: c.textMuted }}>
                        {t("users.teams.leadNeedsAgents")}
                      </span>
                    )}
                  </div>
                ) : null}
                {row.agents.length > 0 ? <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>{row.agents.map((a) => agentLine(a, row.team.id, row.level))}</ul> : null}
              </li>
            );
          })}
          <li data-testid="team-unassigned" style={{ borderTop: `1px solid ${c.border}` }}>
            <div style={{ padding: "7px 6px", fontSize: 13.5, fontWeight: 600, color: c.textSecondary }}>{t("users.teams.unassigned")}</div>
            {unassigned.length === 0 ? <div style={{ padding: "0 6px 6px 28px", fontSize: 12, color: c.textMuted }}>{t("users.teams.noAgents")}</div> : null}
            <ul style={{ listStyle: "none", margin: 0, padding: 0 }}>{unassigned.map((a) => agentLine(a, null, 0))}</ul>
          </li>
        </ul>
      ) : null}

      {dialog && dialog.kind !== "delete" ? (
        <Modal label={t(dialog.kind === "rename" ? "users.teams.rename" : dialog.parentId ? "users.teams.newChild" : "users.teams.new")} onClose={() => setDialog(null)} width={400} testId="team-dialog">
          <form
            onSubmit={(e) => {
              e.preventDefault();
              const trimmed = name.trim();
              if (dialog.kind === "rename") void write(() => patchTeam(cfg, networkId, dialog.team.id, { name: trimmed }));
              else void write(() => createTeam(cfg, networkId, trimmed, dialog.parentId));
            }}
          >
            <label style={{ display: "block", fontSize: 12.5, color: c.textSecondary }}>
              {t("users.teams.name")}
              <input
                data-testid="team-dialog-name"
                autoFocus
                value={name}
                onChange={(e) => setName(e.target.value)}
                style={{ display: "block", width: "100%", boxSizing: "border-box", marginTop: 6, padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}
              />
            </label>
            <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 16 }}>
              <button type="button" onClick={() => setDialog(null)} style={{ ...small, padding: "6px 14px", fontSize: 13 }}>
                {t("users.teams.cancel")}
              </button>
              <button type="submit" data-testid="team-dialog-save" disabled={busy} style={{ ...small, padding: "6px 14px", fontSize: 13, border: "none", background: c.accent, color: "#fff", fontWeight: 600 }}>
                {t("users.teams.save")}
              </button>
            </div>
          </form>
        </Modal>
      ) : null}
      {dialog && dialog.kind === "delete" ? (
        <Modal label={t("users.teams.delete")} onClose={() => setDialog(null)} width={420} testId="team-delete-dialog">
          <p style={{ margin: 0, fontSize: 13.5, lineHeight: 1.6 }}>{t("users.teams.deleteConfirm", { name: dialog.team.name, n: dialog.agents })}</p>
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 8, marginTop: 18 }}>
            <button type="button" onClick={() => setDialog(null)} style={{ ...small, padding: "6px 14px", fontSize: 13 }}>
              {t("users.teams.cancel")}
            </button>
            <button
              type="button"
              data-testid="team-delete-confirm"
              disabled={busy}
              onClick={() => void write(() => deleteTeam(cfg, networkId, dialog.team.id))}
              style={{ ...small, padding: "6px 14px", fontSize: 13, border: "none", background: c.failed, color: "#fff", fontWeight: 600 }}
            >
              {t("users.teams.confirm")}
            </button>
          </div>
        </Modal>
      ) : null}
    </section>
  );
}
