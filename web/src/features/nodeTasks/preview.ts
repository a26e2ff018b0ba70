// One line that says what a dispatched task asks for: without the route
// header its own sender wrote, without Markdown marks and attachment hints.

export const EMPTY_TASK = "(空任务)";

const points = (s: string) => [...s];
export function cutPoints(text: string, max: number): string {
  const p = points(text);
  return p.length > max ? p.slice(0, max - 1).join("") + "…" : text;
}

// The hint a sent attachment leaves in the text: "📎 附件 name（type）"
// followed by its path and address lines.
const HINT = /^\s*📎\s*附件\s+(.+?)（[^（）]*）\s*$/u;
const HINT_TAIL = /^\s*(?:服务器路径|API)\s*:/u;

export interface Caption {
  text: string;
  attachments: string[];
}

export function taskCaption(text: string): Caption {
  const attachments: string[] = [];
  const kept: string[] = [];
  let inHint = false;
  for (const line of text.split("\n")) {
    const hint = HINT.exec(line);
    if (hint) {
      attachments.push(hint[1].trim());
      inHint = true;
      continue;
    }
    if (inHint && HINT_TAIL.test(line)) continue;
    inHint = false;
    kept.push(line);
  }
  return { text: kept.join("\n").trim(), attachments };
}

const ROUTE = /^\s*【\s*([^【】→|｜]*?)\s*(?:→|->)\s*[^【】|｜]*?\s*(?:[|｜]\s*([^【】]*?)\s*)?】\s*/u;

// Ordered: fenced blocks before the inline marks that could sit inside them.
const MARKDOWN: ReadonlyArray<[RegExp, string]> = [
  [/```[\s\S]*?(?:```|$)/g, " "],
  [/!\[([^\]]*)\]\([^)]*\)/g, "$1"],
  [/\[([^\]]*)\]\([^)]*\)/g, "$1"],
  [/^\s{0,3}(?:#{1,6}\s+|>\s?|[-*+]\s+|\d+[.)]\s+)/gm, ""],
  [/(\*\*|__)(.+?)\1/g, "$2"],
  [/(\*|_)(\S(?:.*?\S)?)\1/g, "$2"],
  [/`([^`]*)`/g, "$1"],
  [/[⭐🌟✨]/gu, ""],
];

export function taskPreview(text: string, sender: string, max = 160): string {
  let body = text;
  const route = ROUTE.exec(body);
  if (route && route[1].trim().toLowerCase() === sender.trim().toLowerCase()) {
    const extra = (route[2] ?? "").trim();
    const rest = body.slice(route[0].length);
    body = extra ? `${extra} ${rest}` : rest;
  }
  for (const [pattern, replacement] of MARKDOWN) body = body.replace(pattern, replacement);
  body = body.replace(/\s+/g, " ").trim();
  return body ? cutPoints(body, max) : EMPTY_TASK;
}

// The caption of the content (else the summary) previewed; an entry of
// attachments only shows the first name.
export function entryPreview(content: string, summary: string, sender: string): string {
  const caption = taskCaption(content || summary);
  if (caption.text) return taskPreview(caption.text, sender);
  return caption.attachments[0] ?? EMPTY_TASK;
}
