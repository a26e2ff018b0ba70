// The skills section's rules: a skill's badge, its text without front
// matter, and the section's info line.
import { t } from "#/i18n/translate";
import "./texts";

export interface SkillEntry {
  name: string;
  scope: "user" | "system" | "project";
  path_rel: string;
  description: string;
  origin?: "team" | "hub";
}

export function skillBadge(skill: Pick<SkillEntry, "scope" | "origin">): string {
  if (skill.origin === "team") return t("nodeSkills.badge.team");
  if (skill.origin === "hub") return t("nodeSkills.badge.hub");
  return t(`nodeSkills.badge.${skill.scope}`);
}

// A first line "---" up to the next "---" is front matter; a leading
// byte-order mark goes too.
export function stripFrontmatter(content: string): string {
  const text = content.replace(/^\uFEFF/, "");
  const lines = text.split(/\r?\n/);
  if (lines[0]?.trim() !== "---") return text;
  const end = lines.findIndex((line, i) => i > 0 && line.trim() === "---");
  return end < 0 ? text : lines.slice(end + 1).join("\n").replace(/^\s*\n/, "");
}

const SKILL_NAME = /^[A-Za-z0-9._-]{1,64}$/;

export function parseSkillEntry(value: unknown): SkillEntry | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Record<string, unknown>;
  const name = typeof v.name === "string" ? v.name : "";
  if (!SKILL_NAME.test(name) || name === "." || name === "..") return null;
  const entry: SkillEntry = {
    name,
    scope: v.scope === "user" || v.scope === "system" ? v.scope : "project",
    path_rel: typeof v.path_rel === "string" ? v.path_rel : "",
    description: typeof v.description === "string" ? v.description : "",
  };
  if (v.origin === "team" || v.origin === "hub") entry.origin = v.origin;
  return entry;
}

export function skillsInfoText(roots: readonly string[] | null): string {
  return roots && roots.length > 0 ? t("nodeSkills.infoRoots", { roots: roots.join("、") }) : t("nodeSkills.info");
}
