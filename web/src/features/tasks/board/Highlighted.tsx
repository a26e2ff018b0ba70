// Text with the search's matches marked: slices of the text as text nodes,
// never markup.
import { highlightRanges } from "../store/search";

export function Highlighted({ text, terms }: { text: string; terms: readonly string[] }) {
  if (!terms.length) return <>{text}</>;
  const ranges = highlightRanges(text, terms);
  if (!ranges.length) return <>{text}</>;
  const points = [...text];
  const parts = [];
  let at = 0;
  for (const [start, end] of ranges) {
    if (start > at) parts.push(points.slice(at, start).join(""));
    parts.push(
      <mark key={start} style={{ background: "rgba(250, 204, 21, 0.45)", color: "inherit", borderRadius: 2 }}>
        {points.slice(start, end).join("")}
      </mark>,
    );
    at = end;
  }
  if (at < points.length) parts.push(points.slice(at).join(""));
  return <>{parts}</>;
}
