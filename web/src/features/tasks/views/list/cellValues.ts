// Text cells for lists of values: tags and issues typed as one line,
// separated by commas or blanks, each checked by the same rules as the
// detail's fields. null when any entry is refused, so nothing is saved.
import { issueLabel, type IssueLink } from "#/hub/requirements/values/issues";
import { addIssue } from "../../detail/issueEdit";
import { addTag } from "../../pickers/tags";

const entries = (text: string, blanks: boolean) =>
  text
    .split(blanks ? /[,，、\s]+/ : /[,，、]+/)
    .map((s) => s.trim())
    .filter(Boolean);

export const tagsCellText = (tags: readonly string[]): string => tags.join(", ");
export const issuesCellText = (issues: readonly IssueLink[]): string => issues.map(issueLabel).join(", ");

// Tags may hold blanks, so only commas separate them; a repeat is dropped.
export function parseTagsCell(text: string): string[] | null {
  let tags: string[] = [];
  for (const typed of entries(text, false)) {
    const next = addTag(tags, typed);
    if (next.ok) tags = next.tags;
    else if (next.reason !== "present") return null;
  }
  return tags;
}

// Titles of issues already linked are kept.
export function parseIssuesCell(text: string, current: readonly IssueLink[]): IssueLink[] | null {
  let list: IssueLink[] = [];
  for (const typed of entries(text, true)) {
    const next = addIssue(list, typed);
    if (!next.ok) {
      if (next.error === "这个 Issue 已绑定。") continue;
      return null;
    }
    list = next.list;
  }
  return list.map((i) => current.find((c) => issueLabel(c) === issueLabel(i)) ?? i);
}
