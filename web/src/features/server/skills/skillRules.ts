// The skills screen's rules: the identifier suggested from a name, the
// checks of a new skill (size in UTF-8 bytes, never characters), and the
// rows of a list reply by tab and search.
import { validSkillSlug } from "#/hub/skills";
import { t } from "#/i18n/translate";
import { sessionBucket } from "../overview/overviewModel";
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
    // Older Hubs name the id `id` and a published skill "active".
    const id = str(r.skill_id) || str(r.id);
    if (!id) continue;
    const raw = str(r.status);
    const status = raw === "active" ? "published" : raw;
    out.push({
      id,
      slug: str(r.slug),
      name: str(r.name) || str(r.slug),
      description: str(r.description),
      version: str(r.version),
      status: STATUSES.has(status) ? (status as SkillStatus) : "unknown",
      source: str(r.source_alias) || str(r.source_type),
      synced: r.auto_sync_network === true || r.auto_sync_network === 1,
      updatedAt: str(r.updated_at) || str(r.created_at),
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

// The preview shows the text without a leading front matter block.
export const stripFrontMatter = (content: string): string => content.replace(/^---\r?\n[\s\S]*?\r?\n---[ \t]*(\r?\n|$)/, "");

// Line ending and a missing last newline are not content changes.
function lines(text: string): string[] {
  let s = text.replace(/\r\n/g, "\n");
  if (!s.endsWith("\n")) s += "\n";
  return s.slice(0, -1).split("\n");
}

// Lines added and removed between two texts (a longest-common-subsequence
// count; skills are at most 256 KB, so the table stays bounded by their lines).
export function lineDiffCounts(before: string, after: string): { added: number; removed: number } {
  const a = lines(before);
  const b = lines(after);
  let start = 0;
  while (start < a.length && start < b.length && a[start] === b[start]) start++;
  let endA = a.length;
  let endB = b.length;
  while (endA > start && endB > start && a[endA - 1] === b[endB - 1]) {
    endA--;
    endB--;
  }
  const x = a.slice(start, endA);
  const y = b.slice(start, endB);
  let prev = new Uint32Array(y.length + 1);
  let cur = new Uint32Array(y.length + 1);
  for (let i = 1; i <= x.length; i++) {
    for (let j = 1; j <= y.length; j++) cur[j] = x[i - 1] === y[j - 1] ? prev[j - 1] + 1 : Math.max(prev[j], cur[j - 1]);
    [prev, cur] = [cur, prev];
  }
  const common = prev[y.length];
  return { added: y.length - common, removed: x.length - common };
}

// The version a submission is reviewed against: the newest published skill
// of the same identifier that is not the submission itself.
export function previousPublished(rows: readonly SkillRow[], skill: SkillRow): SkillRow | null {
  let best: SkillRow | null = null;
  for (const r of rows) {
    if (r.id === skill.id || r.slug !== skill.slug || r.status !== "published") continue;
    if (!best || r.updatedAt > best.updatedAt) best = r;
  }
  return best;
}

export interface SkillNode {
  nodeId: string;
  alias: string;
  online: boolean;
}

const nodeOrder = new Intl.Collator("zh", { numeric: true });

// The network's nodes without machine supervisors (by kind or by their id
// in the supervisor list), by alias in natural order; a node is online when
// its registered session (by node id, else alias) is not offline.
export function networkNodes(nodes: readonly unknown[], supervisorIds: readonly string[], sessions: ReadonlyArray<Record<string, unknown>>): SkillNode[] {
  const supervisors = new Set(supervisorIds);
  const live = new Set<string>();
  for (const s of sessions) {
    if (sessionBucket(s) === "offline") continue;
    if (str(s.node_id)) live.add(`id:${str(s.node_id)}`);
    if (str(s.alias)) live.add(`alias:${str(s.alias)}`);
  }
  const out: SkillNode[] = [];
  for (const n of nodes) {
    if (!n || typeof n !== "object") continue;
    const r = n as Record<string, unknown>;
    const nodeId = str(r.node_id);
    const alias = str(r.alias) || str(r.name);
    if (!nodeId || !alias || r.kind === "daemon" || supervisors.has(nodeId)) continue;
    out.push({ nodeId, alias, online: live.has(`id:${nodeId}`) || live.has(`alias:${alias}`) });
  }
  return out.sort((a, b) => nodeOrder.compare(a.alias, b.alias));
}

export const installCandidates = (nodes: readonly SkillNode[]): SkillNode[] => nodes.filter((n) => n.online);

// Hubs that accept skill writes say so by counting pending submissions or by
// carrying the sync flag on their skills; older ones only list.
export const skillsWritable = (skills: readonly unknown[], pendingCount: unknown): boolean =>
  typeof pendingCount === "number" || skills.some((s) => !!s && typeof s === "object" && "auto_sync_network" in s);
