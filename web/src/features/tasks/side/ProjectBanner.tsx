// Above the board while it is filtered by one project: that project's goal,
// or a word that it has a direction document, or an invitation to write one,
// so the people filing tasks see what the project is for.
import type { Project } from "#/hub/requirements/projects";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { projectColor } from "./projectRules";

export function ProjectBanner({ project }: { project: Project }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const goal = project.goal?.trim();
  const text = goal || t(project.hasDoc || project.doc ? "doc.bannerHasDoc" : "doc.bannerEmpty");
  return (
    <div
      data-testid="task-project-banner"
      data-kind={goal ? "goal" : project.hasDoc || project.doc ? "doc" : "empty"}
      style={{ display: "flex", alignItems: "center", gap: 8, padding: "7px 12px", marginBottom: 10, borderRadius: 9, border: `1px solid ${c.border}`, background: c.bg, fontSize: 12.5, color: goal ? c.text : c.textSecondary }}
    >
      <span aria-hidden style={{ width: 8, height: 8, borderRadius: 4, flex: "none", background: projectColor(project.color) }} />
      <span style={{ fontWeight: 600, flex: "none" }}>{project.name}</span>
      <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{text}</span>
    </div>
  );
}
