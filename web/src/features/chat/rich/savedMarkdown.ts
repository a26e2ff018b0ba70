// The stored form of an edited description: what the editor writes,
// tidied so that an untouched text and a re-saved one read alike.

const FENCE = /^ {0,3}(`{3,}|~{3,})/;
const AUTOLINK = /\[([^\]\n]+)\]\(((?:https?:\/\/|mailto:)[^\s)]+)\)/g;

export function normalizeSavedMarkdown(markdown: string): string {
  const lines = markdown.replace(/\r\n?/g, "\n").split("\n");
  const out: string[] = [];
  let fence: string | null = null;
  for (const line of lines) {
    const open = FENCE.exec(line);
    if (fence) {
      out.push(line);
      if (open && open[1][0] === fence[0] && open[1].length >= fence.length && line.trim() === open[1].trim()) fence = null;
      continue;
    }
    if (open) {
      fence = open[1];
      out.push(line);
      continue;
    }
    if (line.trim() === "" && out.length > 0 && out[out.length - 1].trim() === "") continue;
    // A link whose text is its own address is written as the address.
    out.push(line.replace(AUTOLINK, (whole, text: string, url: string) => (text === url || `mailto:${text}` === url ? text : whole)));
  }
  while (out.length > 0 && out[0].trim() === "") out.shift();
  while (out.length > 0 && out[out.length - 1].trim() === "") out.pop();
  return out.join("\n");
}
