// The skill library on a node: the Hub's published skills, searchable, each
// marked installed when the node already loads it from the library.
import type { SkillEntry } from "./model";

export interface LibrarySkill {
  id: string;
  slug: string;
  name: string;
  version: string;
  description: string;
}

const str = (v: unknown): string => (typeof v === "string" ? v.trim() : typeof v === "number" ? String(v) : "");
// Hubs name a skill that members may install "published" (older ones "active").
const PUBLISHED = new Set(["published", "active"]);

export function librarySkills(skills: readonly unknown[]): LibrarySkill[] {
  const out: LibrarySkill[] = [];
  for (const s of skills) {
    if (!s || typeof s !== "object") continue;
    const r = s as Record<string, unknown>;
    const id = str(r.skill_id) || str(r.id);
    const slug = str(r.slug);
    if (!id || !slug || !PUBLISHED.has(str(r.status) || "published")) continue;
    out.push({ id, slug, name: str(r.name) || slug, version: str(r.version), description: str(r.description) });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name, "zh-CN"));
}

// Case-insensitive, over name, slug and description.
export function searchLibrary(skills: readonly LibrarySkill[], query: string): LibrarySkill[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...skills];
  return skills.filter((s) => [s.name, s.slug, s.description].some((field) => field.toLowerCase().includes(q)));
}

// The node loads the skill from the library under its slug.
export const installedOnNode = (skill: LibrarySkill, nodeSkills: readonly SkillEntry[] | null): boolean =>
  (nodeSkills ?? []).some((n) => n.origin === "hub" && n.name.toLowerCase() === skill.slug.toLowerCase());

// What the node said after an install, kept short: its hint about when the
// runtime picks the skill up.
export function runtimeHint(result: unknown): string {
  const text = typeof result === "string" ? result : result && typeof result === "object" ? str((result as Record<string, unknown>).hint) || str((result as Record<string, unknown>).message) : "";
  // eslint-disable-next-line no-control-regex -- node text is shown as one line
  const line = text.replace(/[\u0000-\u001f\u007f]+/g, " ").replace(/\s+/g, " ").trim();
  const chars = Array.from(line);
  return chars.length > 120 ? `${chars.slice(0, 120).join("")}…` : line;
}
