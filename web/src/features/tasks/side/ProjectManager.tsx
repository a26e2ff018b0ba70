// The project manager: create, rename, recolour, move and archive projects.
// Every change is one write; a failure shows and changes nothing locally.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import { createProject, updateProject, type Project } from "#/hub/requirements/projects";
import { isRequirementsHubError } from "#/hub/requirements/errors";
import { useTranslation } from "#/i18n/translate";
import { taskText } from "../texts";
import "#/i18n/tables/taskSide";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { useTaskBoard } from "../store/boardStore";
import { applyProject } from "./projectWrites";
import { activeProjects, archivedProjects, checkProjectName, nextProjectColor, parentOptions, PROJECT_COLORS, projectColor, supportsProjectTree } from "./projectRules";

const field = () => ({
  padding: "6px 9px",
  border: `1px solid ${theme.colors.border}`,
  borderRadius: 7,
  background: theme.colors.card,
  color: theme.colors.text,
  fontFamily: UI_FONT_FAMILY,
  fontSize: 13,
});

const buttonStyle = (primary = false) => ({
  padding: "6px 12px",
  border: primary ? "none" : `1px solid ${theme.colors.border}`,
  borderRadius: 7,
  background: primary ? theme.colors.accent : "transparent",
  color: primary ? "#ffffff" : theme.colors.text,
  fontFamily: UI_FONT_FAMILY,
  fontSize: 12.5,
  fontWeight: 550,
  cursor: "pointer",
});

function Swatch({ color, label, onPress, testId }: { color: string; label: string; onPress(): void; testId: string }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      data-testid={testId}
      onClick={onPress}
      style={{ width: 22, height: 22, flex: "none", borderRadius: 11, border: `2px solid ${theme.colors.card}`, outline: `1px solid ${theme.colors.border}`, background: projectColor(color), cursor: "pointer" }}
    />
  );
}

function errorText(e: unknown): string {
  return isRequirementsHubError(e) ? taskText(e.message) : taskText("项目没有保存，请重试");
}

function NameField({ project, onRename }: { project: Project; onRename(name: string): void }) {
  const [draft, setDraft] = useState(project.name);
  const { t } = useTranslation();
  const commit = () => {
    if (draft !== project.name) onRename(draft);
  };
  return (
    <input
      data-testid={`project-name-${project.id}`}
      aria-label={t("projects.rename", { name: project.name })}
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === "Enter") (e.target as HTMLInputElement).blur();
        if (e.key === "Escape") {
          e.stopPropagation();
          setDraft(project.name);
        }
      }}
      style={{ ...field(), flex: 1, minWidth: 0 }}
    />
  );
}

// `parentId` is the parent of the projects made here (a row menu's "new
// sub-project").
export function ProjectManager({ cfg, scope, parentId = null, onClose }: { cfg: HubConfig; scope: string; parentId?: string | null; onClose(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const projects = useTaskBoard((s) => (s.scope === scope ? s.projects : null)) ?? [];
  const [name, setName] = useState("");
  const [color, setColor] = useState<string>(PROJECT_COLORS[0]);
  const [error, setError] = useState("");
  const [busy, setBusy] = useState(false);
  const tree = supportsProjectTree(projects);

  const replace = (p: Project) => applyProject(scope, p);
  const run = async (write: () => Promise<Project>) => {
    setBusy(true);
    setError("");
    try {
      replace(await write());
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const create = () => {
    const checked = checkProjectName(name, projects);
    if (!checked.ok) return setError(t(checked.error));
    void run(async () => {
      const p = await createProject(cfg, { name: checked.name, color, parentId });
      setName("");
      setColor(nextProjectColor(color));
      return p;
    });
  };
  const rename = (p: Project, raw: string) => {
    const checked = checkProjectName(raw, projects, p.id);
    if (!checked.ok) return setError(t(checked.error));
    if (checked.name === p.name) return;
    void run(() => updateProject(cfg, p.id, { name: checked.name }));
  };
  const active = activeProjects(projects) as Project[];
  const archived = archivedProjects(projects) as Project[];

  return (
    <Modal label={t("side.manageProjects")} onClose={onClose} width={520} testId="project-manager">
      <div style={{ display: "flex", alignItems: "center", marginBottom: 14 }}>
        <h2 style={{ margin: 0, flex: 1, fontSize: 16, fontWeight: 600 }}>{t("side.manageProjects")}</h2>
        <button type="button" data-testid="project-manager-close" onClick={onClose} style={buttonStyle()}>
          {t("projects.close")}
        </button>
      </div>
      <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
        <Swatch testId="project-new-color" color={color} label={t("projects.newColor")} onPress={() => setColor(nextProjectColor(color))} />
        <input
          data-testid="project-new-name"
          placeholder={t("projects.newName")}
          aria-label={t("projects.newName")}
          value={name}
          onChange={(e) => setName(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") create();
          }}
          style={{ ...field(), flex: 1 }}
        />
        <button type="button" data-testid="project-create" disabled={busy} onClick={create} style={buttonStyle(true)}>
          {t("projects.create")}
        </button>
      </div>
      {error ? (
        <div role="alert" data-testid="project-manager-error" style={{ marginTop: 8, fontSize: 12.5, color: c.failed }}>
          {error}
        </div>
      ) : null}
      <div style={{ display: "flex", flexDirection: "column", gap: 6, marginTop: 14 }}>
        {active.length === 0 ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("projects.empty")}</div> : null}
        {active.map((p) => (
          <div key={p.id} data-testid={`project-row-${p.id}`} style={{ display: "flex", gap: 8, alignItems: "center" }}>
            <Swatch testId={`project-color-${p.id}`} color={p.color} label={t("projects.color")} onPress={() => void run(() => updateProject(cfg, p.id, { color: nextProjectColor(p.color) }))} />
            <NameField key={p.name} project={p} onRename={(n) => rename(p, n)} />
            {tree ? (
              <select
                data-testid={`project-parent-${p.id}`}
                aria-label={t("projects.parent")}
                value={p.parentId ?? ""}
                onChange={(e) => void run(() => updateProject(cfg, p.id, { parentId: e.target.value || null }))}
                style={{ ...field(), width: 120 }}
              >
                <option value="">{t("projects.noParent")}</option>
                {parentOptions(projects, p.id).map((o) => (
                  <option key={o.id} value={o.id}>
                    {o.name}
                  </option>
                ))}
              </select>
            ) : null}
            <button type="button" data-testid={`project-archive-${p.id}`} disabled={busy || p.canEdit === false} onClick={() => void run(() => updateProject(cfg, p.id, { archived: true }))} style={buttonStyle()}>
              {t("projects.archive")}
            </button>
          </div>
        ))}
      </div>
      {archived.length ? (
        <div style={{ marginTop: 16 }}>
          <div style={{ fontSize: 12, fontWeight: 600, color: c.textMuted, marginBottom: 4 }}>{t("projects.archived")}</div>
          <div style={{ fontSize: 12, color: c.textMuted, marginBottom: 8 }}>{t("projects.archivedNote")}</div>
          {archived.map((p) => (
            <div key={p.id} style={{ display: "flex", gap: 8, alignItems: "center", padding: "3px 0" }}>
              <span aria-hidden style={{ width: 8, height: 8, borderRadius: 4, background: projectColor(p.color) }} />
              <span style={{ flex: 1, fontSize: 13, color: c.textSecondary }}>{p.name}</span>
              <button type="button" data-testid={`project-restore-${p.id}`} disabled={busy} onClick={() => void run(() => updateProject(cfg, p.id, { archived: false }))} style={buttonStyle()}>
                {t("projects.restore")}
              </button>
            </div>
          ))}
        </div>
      ) : null}
    </Modal>
  );
}
