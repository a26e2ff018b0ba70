// The skills screen's rules: the identifier suggested from a name, the
// checks of a new skill (size in UTF-8 bytes, never characters), and the
// rows of a list reply by tab and search.
import { validSkillSlug } from "#/hub/skills";
import { t } from "#/i18n/translate";
import "./texts";

export const SKILL_CONTENT_MAX_BYTES = 262144;

export function suggestSkillSlug(name: string): string {
  return name
    .toLowerCase()
    .replace(/[^a-z0-9._-]+/g, "-")
    .replace(/^[^a-z0-9]+/, "")
    .replace(/-+$/, "")
    .slice(0, 64)
    .replace(/-+$/, "");
}

export interface SkillDraft {
  name: string;
  slug: string;
  version: string;
  content: string;
}

export function skillDraftProblems(d: SkillDraft): string[] {
  const out: string[] = [];
  if (d.name.trim() === "") out.push(t("hubSkills.err.name"));
  if (d.slug.trim() === "") out.push(t("hubSkills.err.slugMissing"));
  else if (!validSkillSlug(d.slug.trim())) out.push(t("hubSkills.err.slug"));
  if (d.version.trim() === "") out.push(t("hubSkills.err.version"));
  if (d.content.trim() === "") out.push(t("hubSkills.err.content"));
  else if (new TextEncoder().encode(d.content).length > SKILL_CONTENT_MAX_BYTES) out.push(t("hubSkills.err.tooLarge"));
  return out;
}

export type SkillStatus = "published" | "pending" | "rejected" | "archived" | "unknown";

export interface SkillRow {
  id: string;
  slug: string;
  name: string;
  description: string;
  version: string;
  status: SkillStatus;
  source: string;
  synced: boolean;
  updatedAt: string;
}

const STATUSES = new Set(["published", "pending", "rejected", "archived"]);
const str = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");

export function skillRows(skills: readonly unknown[]): SkillRow[] {
  const out: SkillRow[] = [];
  for (const s of skills) {
    if (!s || typeof s !== "object") continue;
    const r = s as Record<string, unknown>;
    const id = str(r.skill_id);
    if (!id) continue;
    const status = str(r.status);
    out.push({
      id,
      slug: str(r.slug),
      name: str(r.name) || str(r.slug),
      description: str(r.description),
      version: str(r.version),
      status: STATUSES.has(status) ? (status as SkillStatus) : "unknown",
      source: str(r.source_alias) || str(r.source_type),
      synced: r.auto_sync_network === true || r.auto_sync_network === 1,
      updatedAt: str(r.updated_at),
    });
  }
  return out;
}

export type SkillTab = "all" | "published" | "pending";

export function visibleSkills(rows: readonly SkillRow[], tab: SkillTab, query: string): SkillRow[] {
  const q = query.trim().toLowerCase();
  return rows.filter(
    (r) =>
      (tab === "all" || r.status === tab) &&
      (q === "" || [r.name, r.slug, r.description, r.source].some((f) => f.toLowerCase().includes(q))),
  );
}

export const pendingCountOf = (rows: readonly SkillRow[], reported: number | undefined): number => reported ?? rows.filter((r) => r.status === "pending").length;

export function emptySkillsText(tab: SkillTab, query: string, rows: readonly SkillRow[]): string {
  if (query.trim() !== "") return t("hubSkills.noMatch");
  if (tab === "pending") return t("hubSkills.emptyPending");
  return rows.some((r) => r.status === "pending") || tab === "published" ? t("hubSkills.empty") : t("hubSkills.emptyAll");
}
