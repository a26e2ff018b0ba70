// A project's direction page: its goal and Markdown document, the nodes
// that work in it, and the sync that sends both to those nodes. The
// document is shown as typed text in its editor; no Hub text becomes HTML.
import { useEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { isRequirementsHubError } from "#/hub/requirements/errors";
import { listRequirementPeople, type RequirementPerson } from "#/hub/requirements/people";
import { getProject, updateProject, type Project } from "#/hub/requirements/projects";
import { sendTask } from "#/hub/send/sendTask";
import { useTranslation } from "#/i18n/translate";
import "#/i18n/tables/taskSide";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { patchTaskBoard, taskBoardState, taskScopeKey, useTaskBoard } from "../store/boardStore";
import { taskText } from "../texts";
import { broadcastText, participatingNodes, runBroadcast, type BroadcastResult } from "./broadcast";
import { DEFAULT_PROJECT_DOC_TEMPLATE, normaliseGoal, PROJECT_DOC_MAX_CHARS, PROJECT_GOAL_MAX_CHARS, projectTree } from "./projectRules";

type Load = { state: "loading" } | { state: "failed"; error: string } | { state: "ready"; project: Project };

const errorOf = (e: unknown) => (isRequirementsHubError(e) ? taskText(e.message) : e instanceof Error ? e.message : String(e));

// Mount it keyed by the project, so another project starts from loading.
export function ProjectDocPage({ cfg, projectId }: { cfg: HubConfig; projectId: string }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const scope = taskScopeKey(cfg);
  const items = useTaskBoard((s) => (s.scope === scope ? s.items : null));
  const projects = useTaskBoard((s) => (s.scope === scope ? s.projects : null));
  const people = useTaskBoard((s) => (s.scope === scope ? s.people : null));
  const [load, setLoad] = useState<Load>({ state: "loading" });
  const [goal, setGoal] = useState("");
  const [doc, setDoc] = useState("");
  const [editing, setEditing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [note, setNote] = useState("");
  const [confirming, setConfirming] = useState(false);
  const [sending, setSending] = useState(false);
  const [picked, setPicked] = useState<Set<string> | null>(null);
  const [sent, setSent] = useState<BroadcastResult | null>(null);
  // The board may not hold the people; the node names come from the Hub then.
  const [ownPeople, setOwnPeople] = useState<RequirementPerson[] | null>(null);

  useEffect(() => {
    let live = true;
    getProject(cfg, projectId).then(
      (project) => {
        if (!live) return;
        setLoad({ state: "ready", project });
        setGoal(project.goal ?? "");
        setDoc(project.doc ?? "");
      },
      (e: unknown) => live && setLoad({ state: "failed", error: errorOf(e) }),
    );
    if (cfg.networkId && !taskBoardState().people.length) {
      listRequirementPeople(cfg).then(
        (list) => live && setOwnPeople(list),
        () => {},
      );
    }
    return () => {
      live = false;
    };
    // One read per project; the account is part of the scope.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, projectId]);

  const nodes = useMemo(
    () =>
      participatingNodes(
        items ?? [],
        projectTree(projects ?? []),
        projectId,
        (people?.length ? people : (ownPeople ?? [])).map((p) => ({ kind: p.kind, id: p.id, name: p.name })),
      ),
    [items, projects, people, ownPeople, projectId],
  );
  const chosen = picked ?? new Set(nodes.map((n) => n.alias));

  if (load.state === "loading") return <div style={{ padding: 24, color: c.textMuted, fontSize: 13 }}>{t("doc.loading")}</div>;
  if (load.state === "failed") {
    return (
      <div role="alert" style={{ padding: 24, color: c.failed, fontSize: 13 }}>
        {t("doc.loadFailed", { err: load.error })}
      </div>
    );
  }
  const project = load.project;
  const save = async () => {
    setSaving(true);
    setNote("");
    try {
      const next = await updateProject(cfg, project.id, { goal: normaliseGoal(goal) || null, doc: doc.trim() ? doc : null });
      setLoad({ state: "ready", project: next });
      const now = taskBoardState();
      if (now.scope === scope && now.projects) patchTaskBoard(scope, { projects: now.projects.map((p) => (p.id === next.id ? { ...p, ...next } : p)) });
      setEditing(false);
      setNote(t("doc.saved"));
    } catch (e) {
      setNote(t("doc.saveFailed", { err: errorOf(e) }));
    } finally {
      setSaving(false);
    }
  };
  const text = broadcastText({ id: project.id, name: project.name, goal: project.goal ?? null, parentGoal: project.parentGoal ?? null, doc: project.doc ?? "" });
  const broadcast = async () => {
    if (!text) return;
    setSending(true);
    setSent(null);
    const result = await runBroadcast([...chosen], text, (alias, body) => sendTask(cfg, alias, body));
    setSending(false);
    setConfirming(false);
    setSent(result);
  };
  const box = { padding: 16, borderRadius: 12, border: `1px solid ${c.border}`, background: c.card };
  const input = { width: "100%", boxSizing: "border-box" as const, padding: "8px 10px", border: `1px solid ${c.border}`, borderRadius: 8, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 };
  const button = (primary: boolean) => ({ padding: "6px 12px", border: primary ? "none" : `1px solid ${c.border}`, borderRadius: 7, background: primary ? c.accent : "transparent", color: primary ? "#ffffff" : c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12.5, fontWeight: 550, cursor: "pointer" });

  return (
    <div data-testid="project-doc-page" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: 20, display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, color: c.text }}>
      {project.parentGoal ? (
        <div style={box}>
          <div style={{ fontSize: 12, fontWeight: 600, color: c.textMuted, marginBottom: 4 }}>{t("doc.parentGoal")}</div>
          <div style={{ fontSize: 13 }}>{project.parentGoal}</div>
        </div>
      ) : null}
      <div style={box}>
        <div style={{ fontSize: 12, fontWeight: 600, color: c.textMuted, marginBottom: 6 }}>{t("doc.goal")}</div>
        {editing ? (
          <input data-testid="project-doc-goal" value={goal} maxLength={PROJECT_GOAL_MAX_CHARS * 2} placeholder={t("doc.goalHint")} onChange={(e) => setGoal(e.target.value)} style={input} />
        ) : (
          <div style={{ fontSize: 14, fontWeight: 550 }}>{project.goal || <span style={{ color: c.textMuted, fontWeight: 400 }}>{t("doc.goalHint")}</span>}</div>
        )}
        <div style={{ fontSize: 11.5, color: c.textMuted, marginTop: 8 }}>{t("doc.nodeNote")}</div>
      </div>
      <div style={box}>
        <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 8 }}>
          <div style={{ flex: 1, fontSize: 12, fontWeight: 600, color: c.textMuted }}>{t("doc.docTitle")}</div>
          {project.docUpdatedAt ? <span style={{ fontSize: 11.5, color: c.textMuted }}>{t("doc.updatedAt", { at: project.docUpdatedAt.replace("T", " ").slice(0, 16) })}</span> : null}
        </div>
        {editing ? (
          <>
            <textarea data-testid="project-doc-text" value={doc} maxLength={PROJECT_DOC_MAX_CHARS} placeholder={t("doc.docHint")} onChange={(e) => setDoc(e.target.value)} rows={14} style={{ ...input, resize: "vertical", fontFamily: "ui-monospace, monospace" }} />
            <div style={{ display: "flex", gap: 8, marginTop: 10 }}>
              {!doc.trim() ? (
                <button type="button" onClick={() => setDoc(DEFAULT_PROJECT_DOC_TEMPLATE)} style={button(false)}>
                  {t("doc.template")}
                </button>
              ) : null}
              <span style={{ flex: 1 }} />
              <button type="button" onClick={() => setEditing(false)} style={button(false)}>
                {t("tags.cancel")}
              </button>
              <button type="button" data-testid="project-doc-save" disabled={saving} onClick={() => void save()} style={button(true)}>
                {saving ? t("doc.saving") : t("doc.save")}
              </button>
            </div>
          </>
        ) : project.doc ? (
          <>
            <pre style={{ margin: 0, whiteSpace: "pre-wrap", fontFamily: UI_FONT_FAMILY, fontSize: 13, lineHeight: 1.6 }}>{project.doc}</pre>
            <button type="button" data-testid="project-doc-edit" onClick={() => setEditing(true)} style={{ ...button(false), marginTop: 10 }}>
              {t("doc.edit")}
            </button>
          </>
        ) : (
          <div style={{ textAlign: "center", padding: "18px 8px" }}>
            <div style={{ fontSize: 14, fontWeight: 600 }}>{t("doc.empty")}</div>
            <div style={{ fontSize: 12.5, color: c.textSecondary, margin: "6px 0 12px" }}>{t("doc.emptyHint")}</div>
            <button type="button" data-testid="project-doc-write" onClick={() => setEditing(true)} style={button(true)}>
              {t("doc.write")}
            </button>
          </div>
        )}
        {note ? <div style={{ fontSize: 12.5, marginTop: 8, color: c.textSecondary }}>{note}</div> : null}
      </div>
      <div style={box} data-testid="project-doc-nodes">
        <div style={{ fontSize: 12, fontWeight: 600, color: c.textMuted, marginBottom: 8 }}>{t("doc.nodes", { count: nodes.length })}</div>
        {nodes.length === 0 ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("doc.noNodes")}</div> : null}
        {nodes.map((n) => (
          <label key={n.alias} style={{ display: "flex", alignItems: "center", gap: 8, padding: "3px 0", fontSize: 13 }}>
            <input
              type="checkbox"
              checked={chosen.has(n.alias)}
              onChange={() => {
                const next = new Set(chosen);
                if (next.has(n.alias)) next.delete(n.alias);
                else next.add(n.alias);
                setPicked(next);
              }}
            />
            <span style={{ flex: 1 }}>{n.alias}</span>
            <span style={{ fontSize: 12, color: c.textMuted }}>{t("doc.activeTasks", { count: n.active })}</span>
          </label>
        ))}
        {nodes.length ? (
          <div style={{ marginTop: 10 }}>
            {!text ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("doc.nothingToSync")}</div> : null}
            {confirming ? (
              <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
                <span style={{ flex: 1, fontSize: 12.5 }}>{t("doc.confirm", { count: chosen.size })}</span>
                <button type="button" onClick={() => setConfirming(false)} style={button(false)}>
                  {t("tags.cancel")}
                </button>
                <button type="button" data-testid="project-doc-sync-go" disabled={sending} onClick={() => void broadcast()} style={button(true)}>
                  {sending ? t("doc.syncing") : t("doc.confirmGo")}
                </button>
              </div>
            ) : (
              <button type="button" data-testid="project-doc-sync" disabled={!text || !chosen.size} onClick={() => setConfirming(true)} style={button(true)}>
                {t("doc.sync", { count: chosen.size })}
              </button>
            )}
            {sent ? (
              <div data-testid="project-doc-sync-result" style={{ fontSize: 12.5, marginTop: 8, color: sent.failed ? c.failed : c.running }}>
                {sent.failed ? t("doc.syncPartial", { ok: sent.ok, failed: sent.failed }) : t("doc.synced", { ok: sent.ok })}
              </div>
            ) : null}
          </div>
        ) : null}
      </div>
    </div>
  );
}
