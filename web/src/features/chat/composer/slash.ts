import { t } from "#/i18n/translate";
import "../texts/chatLogic";

export interface SlashCandidate {
  id: string;
  label: string;
  description: string;
  insert: string;
  group: "commands" | "skills";
}

export const RAVO_SLASH_COMMANDS: ReadonlyArray<Omit<SlashCandidate, "description"> & { descriptionKey: string }> = [
  { id: "cmd:btw", label: "/btw", descriptionKey: "chat.slash.btwDescription", insert: "/btw ", group: "commands" },
];

// The query of an open slash menu: the text after leading blanks starts with
// "/" and has no blank yet. "\/" at the start escapes it.
export function slashQuery(text: string): string | null {
  const rest = text.replace(/^\s+/, "");
  if (!rest.startsWith("/") || /\s/.test(rest)) return null;
  return rest.slice(1);
}

export interface NodeSkill {
  name?: unknown;
  description?: unknown;
}

export function slashCandidates(query: string, skills: NodeSkill[]): SlashCandidate[] {
  const q = query.toLowerCase();
  const matches = (c: SlashCandidate) => !q || c.label.toLowerCase().includes(q) || c.description.toLowerCase().includes(q);
  const out: SlashCandidate[] = RAVO_SLASH_COMMANDS.map(({ descriptionKey, ...c }) => ({ ...c, description: t(descriptionKey) }));
  const seen = new Set<string>();
  for (const skill of skills) {
    const name = typeof skill.name === "string" ? skill.name.trim() : "";
    if (!name || seen.has(name)) continue;
    seen.add(name);
    const description = typeof skill.description === "string" && skill.description.trim() ? skill.description.trim() : name;
    out.push({ id: "skill:" + name, label: "/" + name, description, insert: "/" + name + " ", group: "skills" });
  }
  return out.filter(matches);
}

// Arrow keys wrap around the list.
export const moveSelection = (index: number, delta: number, length: number): number => (length <= 0 ? -1 : (((index + delta) % length) + length) % length);

export type SideQuestion = { kind: "none" } | { kind: "empty" } | { kind: "question"; question: string };

const BTW = /^\s*\/btw(\s|$)/;
const ESCAPED_BTW = /^(\s*)\\(\/btw(?:\s|$))/;

export function sideQuestionOf(text: string): SideQuestion {
  if (ESCAPED_BTW.test(text)) return { kind: "none" };
  if (!BTW.test(text)) return { kind: "none" };
  const question = text.replace(BTW, "").trim();
  return question ? { kind: "question", question } : { kind: "empty" };
}

// "\/btw …" is sent as the ordinary text "/btw …".
export const unescapeSideQuestion = (text: string): string => text.replace(ESCAPED_BTW, "$1$2");

// Message text, not a display text: the same in every interface language.
export const ATTACHMENTS_ONLY_PREFIX = "[附件] ";

// What goes out: the trimmed text, or for attachments alone their names.
export function textToSend(text: string, attachmentNames: string[]): string | null {
  const trimmed = unescapeSideQuestion(text).trim();
  if (trimmed) return trimmed;
  if (!attachmentNames.length) return null;
  return ATTACHMENTS_ONLY_PREFIX + attachmentNames.join("、");
}
