// The selected department's group chat inside the department panel: create
// it when there is none, rename it, see who is in it and how they joined,
// add people by hand and take hand-added people out again. People who
// joined through the department leave only by moving; the Hub moves them.
import { useEffect, useState, type CSSProperties } from "react";
import type { HubConfig } from "#/hub/config";
import { addGroupMember, createDepartmentGroup, fetchDepartmentGroup, GroupRequestError, probeGroupSupport, removeGroupMember, renameGroup, type GroupDetail } from "#/hub/groups";
import "#/i18n/tables/departmentEditing";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { groupAddCandidates, groupMemberRows, groupNameProblem } from "./departmentGroup";
import { personName, type PanelPerson } from "./departmentPanel";

type Read = { kind: "loading" } | { kind: "unsupported" } | { kind: "failed"; reason: string } | { kind: "none" } | { kind: "ready"; detail: GroupDetail };

export interface DepartmentGroupProps {
  cfg: HubConfig;
  networkId: string;
  departmentId: string;
  people: readonly PanelPerson[];
  // Whether the viewer may create and manage this department's group; the
  // Hub decides again from its own `viewer_can`.
  canManage: boolean;
  // Changes whenever the tree was read again (a move changes the group).
  stamp: unknown;
}

const reasonOf = (error: unknown) => (error instanceof Error && error.message ? error.message : String(error));

export function DepartmentGroup({ cfg, networkId, departmentId, people, canManage, stamp }: DepartmentGroupProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [read, setRead] = useState<{ key: string; value: Read } | null>(null);
  const [attempt, setAttempt] = useState(0);
  const [name, setName] = useState("");
  const [renaming, setRenaming] = useState<string | null>(null);
  const [notice, setNotice] = useState<{ ok: boolean; text: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const key = `${departmentId}|${attempt}`;
  const state: Read = read?.key === key ? read.value : { kind: "loading" };

  useEffect(() => {
    let live = true;
    const k = `${departmentId}|${attempt}`;
    const scoped: HubConfig = { ...cfg, networkId };
    void (async () => {
      try {
        if (!(await probeGroupSupport(scoped, networkId))) return live && setRead({ key: k, value: { kind: "unsupported" } });
        const detail = await fetchDepartmentGroup(scoped, networkId, departmentId);
        if (live) setRead({ key: k, value: detail ? { kind: "ready", detail } : { kind: "none" } });
      } catch (error) {
        if (live) setRead({ key: k, value: { kind: "failed", reason: reasonOf(error) } });
      }
    })();
    return () => {
      live = false;
    };
  }, [cfg, networkId, departmentId, attempt, stamp]);

  if (state.kind === "unsupported") return null;
  const scoped: HubConfig = { ...cfg, networkId };
  const run = async (work: () => Promise<string>) => {
    setBusy(true);
    setNotice(null);
    try {
      setNotice({ ok: true, text: await work() });
    } catch (error) {
      setNotice({ ok: false, text: error instanceof GroupRequestError ? error.message : reasonOf(error) });
    }
    setBusy(false);
    setAttempt((n) => n + 1);
  };
  const nameProblem = (value: string, required: boolean) => {
    const problem = groupNameProblem(value, required);
    if (problem) setNotice({ ok: false, text: t(problem === "empty" ? "users.dgroup.nameEmpty" : "users.dgroup.nameLong") });
    return problem !== null;
  };

  const small: CSSProperties = { padding: "4px 10px", borderRadius: 7, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" };
  const input: CSSProperties = { flex: 1, minWidth: 0, padding: "5px 9px", borderRadius: 7, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5 };
  const tag = (via: boolean): CSSProperties => ({ padding: "1px 7px", borderRadius: 999, fontSize: 11, color: via ? c.accent : c.textSecondary, background: `color-mix(in srgb, ${via ? c.accent : c.text} 10%, transparent)` });

  let body;
  if (state.kind === "loading") body = <p style={{ margin: 0, fontSize: 12.5, color: c.textMuted }}>{t("users.dgroup.loading")}</p>;
  else if (state.kind === "failed") body = <p style={{ margin: 0, fontSize: 12.5, color: c.failed }}>{t("users.dgroup.failed", { reason: state.reason })}</p>;
  else if (state.kind === "none") {
    body = (
      <>
        <p style={{ margin: 0, fontSize: 12.5, color: c.textMuted }}>{t("users.dgroup.none")}</p>
        <p style={{ margin: "4px 0 0", fontSize: 12, lineHeight: 1.6, color: c.textMuted }}>{t("users.dgroup.createHint")}</p>
        {canManage ? (
          <form
            style={{ display: "flex", gap: 8, marginTop: 8 }}
            onSubmit={(e) => {
              e.preventDefault();
              if (busy || nameProblem(name, false)) return;
              void run(async () => {
                const reply = await createDepartmentGroup(scoped, networkId, departmentId, name.trim() || undefined);
                const group = (reply.group ?? {}) as { name?: string };
                return t("users.dgroup.created", { name: group.name ?? name.trim() });
              });
            }}
          >
            <input data-testid="department-group-name" value={name} placeholder={t("users.dgroup.namePlaceholder")} onChange={(e) => setName(e.target.value)} style={input} />
            <button type="submit" data-testid="department-group-create" disabled={busy} style={small}>
              {t("users.dgroup.create")}
            </button>
          </form>
        ) : null}
      </>
    );
  } else {
    const { detail } = state;
    const manage = canManage || detail.group.viewer_can?.manage === true;
    const rows = groupMemberRows(detail.members, people, manage);
    const candidates = manage ? groupAddCandidates(detail.members, people) : [];
    const groupName = detail.group.name ?? "";
    body = (
      <>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          {renaming !== null ? (
            <form
              style={{ display: "flex", flex: 1, gap: 8 }}
              onSubmit={(e) => {
                e.preventDefault();
                if (busy || nameProblem(renaming, true)) return;
                const next = renaming.trim();
                setRenaming(null);
                void run(async () => {
                  await renameGroup(scoped, networkId, detail.group.group_id, next);
                  return t("users.dgroup.renamed", { name: next });
                });
              }}
            >
              <input data-testid="department-group-rename-input" value={renaming} onChange={(e) => setRenaming(e.target.value)} style={input} autoFocus />
              <button type="submit" data-testid="department-group-rename-save" style={small}>
                {t("users.dgroup.save")}
              </button>
              <button type="button" style={small} onClick={() => setRenaming(null)}>
                {t("users.dgroup.cancel")}
              </button>
            </form>
          ) : (
            <>
              <span data-testid="department-group-title" style={{ flex: 1, minWidth: 0, fontSize: 13, fontWeight: 600 }}>
                {groupName}
                <span style={{ marginLeft: 8, fontSize: 12, fontWeight: 400, color: c.textMuted }}>{t("users.dgroup.count", { n: rows.length })}</span>
              </span>
              {manage ? (
                <button type="button" data-testid="department-group-rename" style={small} onClick={() => setRenaming(groupName)}>
                  {t("users.dgroup.rename")}
                </button>
              ) : null}
              {manage && candidates.length > 0 ? (
                <select
                  data-testid="department-group-add"
                  aria-label={t("users.dgroup.add")}
                  value=""
                  disabled={busy}
                  onChange={(e) => {
                    const person = candidates.find((p) => p.user_id === e.target.value);
                    if (!person) return;
                    void run(async () => {
                      await addGroupMember(scoped, networkId, detail.group.group_id, person.user_id);
                      return t("users.dgroup.added", { name: personName(person, person.user_id) });
                    });
                  }}
                  style={{ ...small, background: c.bg }}
                >
                  <option value="">{t("users.dgroup.add")}</option>
                  {candidates.map((p) => (
                    <option key={p.user_id} value={p.user_id}>
                      {personName(p, p.user_id)}
                    </option>
                  ))}
                </select>
              ) : null}
            </>
          )}
        </div>
        <ul data-testid="department-group-members" style={{ listStyle: "none", margin: "8px 0 0", padding: 0, display: "flex", flexWrap: "wrap", gap: 6 }}>
          {rows.map((row) => (
            <li key={row.userId} data-testid="department-group-member" data-user-id={row.userId} data-source={row.viaDepartment ? "department" : "manual"} style={{ display: "flex", alignItems: "center", gap: 6, padding: "4px 6px 4px 10px", borderRadius: 999, border: `1px solid ${c.border}`, fontSize: 12.5 }}>
              {row.name}
              <span style={tag(row.viaDepartment)}>{t(row.viaDepartment ? "users.dgroup.source.department" : "users.dgroup.source.manual")}</span>
              {row.removable ? (
                <button
                  type="button"
                  data-testid="department-group-remove"
                  aria-label={`${t("users.dgroup.remove")} ${row.name}`}
                  disabled={busy}
                  onClick={() =>
                    void run(async () => {
                      await removeGroupMember(scoped, networkId, detail.group.group_id, row.userId);
                      return t("users.dgroup.removed", { name: row.name });
                    })
                  }
                  style={{ border: "none", background: "transparent", color: c.textMuted, fontSize: 13, lineHeight: 1, cursor: "pointer", padding: "0 4px" }}
                >
                  ×
                </button>
              ) : null}
            </li>
          ))}
        </ul>
      </>
    );
  }

  return (
    <section data-testid="department-group" style={{ marginTop: 16, padding: 12, borderRadius: 10, border: `1px solid ${c.border}` }}>
      <h4 style={{ margin: "0 0 8px", fontSize: 12.5, fontWeight: 650, color: c.textSecondary }}>{t("users.dgroup.title")}</h4>
      {body}
      {notice ? (
        <p data-testid="department-group-notice" role="status" style={{ margin: "8px 0 0", fontSize: 12, color: notice.ok ? c.running : c.failed }}>
          {notice.text}
        </p>
      ) : null}
    </section>
  );
}
