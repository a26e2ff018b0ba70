// Links to GitHub issue pages, the only issue links a task keeps.
export const MAX_REQUIREMENT_ISSUES = 8;
const MAX_ISSUE_NUMBER = 10_000_000;
const NAME = "[A-Za-z0-9_.-]+";
const ISSUE_PATH = new RegExp(`^/(${NAME})/(${NAME})/issues/([0-9]+)/?$`);
const SHORT = new RegExp(`^(${NAME})/(${NAME})#([0-9]+)$`);

export interface IssueLink {
  repo: string;
  number: number;
  title: string;
}

const issueNumber = (text: string): number | null => {
  const n = Number(text);
  return Number.isSafeInteger(n) && n >= 1 && n <= MAX_ISSUE_NUMBER ? n : null;
};

// {repo "owner/name", number} of an issue page address, else null. Anything
// beyond the bare page address (query, fragment, credentials) is refused.
export function parseIssueUrl(text: string, allowShort = false): { repo: string; number: number } | null {
  const s = text.trim();
  if (allowShort) {
    const short = SHORT.exec(s);
    if (short) {
      const n = issueNumber(short[3]);
      return n === null ? null : { repo: `${short[1]}/${short[2]}`, number: n };
    }
  }
  let url: URL;
  try {
    url = new URL(s);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || url.hostname !== "github.com" || url.username || url.password || url.search || url.hash) return null;
  if (url.port) return null;
  const parts = ISSUE_PATH.exec(url.pathname);
  if (!parts) return null;
  const n = issueNumber(parts[3]);
  return n === null ? null : { repo: `${parts[1]}/${parts[2]}`, number: n };
}

export const issueLabel = (i: { repo: string; number: number }): string => `${i.repo}#${i.number}`;
export const issuePageUrl = (i: { repo: string; number: number }): string => `https://github.com/${i.repo}/issues/${i.number}`;

export function readIssues(value: unknown): IssueLink[] | null {
  if (!Array.isArray(value)) return null;
  const out: IssueLink[] = [];
  for (const raw of value) {
    let found: { repo: string; number: number } | null = null;
    let title = "";
    if (typeof raw === "string") found = parseIssueUrl(raw);
    else if (raw && typeof raw === "object") {
      const o = raw as Record<string, unknown>;
      if (typeof o.url === "string") found = parseIssueUrl(o.url);
      else if (typeof o.repo === "string" && (typeof o.number === "number" || typeof o.number === "string"))
        found = parseIssueUrl(`https://github.com/${o.repo}/issues/${o.number}`);
      if (typeof o.title === "string") title = o.title.trim();
    }
    if (!found) return null;
    if (!out.some((i) => issueLabel(i) === issueLabel(found!))) out.push({ ...found, title });
  }
  return out.length > MAX_REQUIREMENT_ISSUES ? null : out;
}

export const issuesForWrite = (issues: IssueLink[]) => issues.map((i) => ({ url: issuePageUrl(i), title: i.title }));

export function issueCount(issues: IssueLink[] | undefined, externalUrl: string | null | undefined): number {
  const labels = new Set((issues ?? []).map(issueLabel));
  const ext = externalUrl ? parseIssueUrl(externalUrl) : null;
  if (ext) labels.add(issueLabel(ext));
  return labels.size;
}
