// A message's Markdown as React elements. Every text of the message ends up
// as a React string child, so markup in a message shows as text; links
// exist only for web addresses and open outside the app.
import { memo, useLayoutEffect, useMemo, useRef, useState, type CSSProperties, type MouseEvent, type ReactNode } from "react";
import { parseMarkdownBlocks, type MarkdownBlock } from "#/features/markdown/blocks";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { MONO_FONT_FAMILY } from "#/theme/fonts";
import { foldCode, foldLabel } from "./fold";
import { listIndent } from "./geometry";
import { parseInline, type InlineNode } from "./inline";
import { isSafeMarkdownUrl } from "./links";
import { measureWithCanvas } from "./measure";
import { openExternal } from "./openExternal";
import { planTableLayout, type MeasureText } from "./tableLayout";
import "./texts";

export type MarkdownTone = "agent" | "own";

export interface MarkdownTextProps {
  children: string;
  tone?: MarkdownTone;
  // The width the text may take, for table planning.
  contentWidth: number;
  // Hub image blocks exist only with a renderer for them.
  renderImage?: (block: Extract<MarkdownBlock, { kind: "image" }>) => ReactNode;
  compact?: boolean;
  fontScale?: number;
  measure?: MeasureText;
  // Each block in an element naming its source lines (data-from, data-to,
  // 0-based), for a view that maps what is shown back to the text.
  sourceLines?: boolean;
}

// Long words and addresses break anywhere rather than widen the bubble.
export const WRAP_ANYWHERE: CSSProperties = { overflowWrap: "anywhere", wordBreak: "normal" };

const BASE_PX = 14;
const HEADING_PX = [20, 18, 16, 15, 14, 14];

function onLinkClick(url: string) {
  return (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    void openExternal(url);
  };
}

function Inline({ nodes, tone }: { nodes: InlineNode[]; tone: MarkdownTone }): ReactNode {
  const c = theme.colors;
  return nodes.map((n, i) => {
    switch (n.kind) {
      case "text":
        return n.text;
      case "code":
        return (
          <code
            key={i}
            style={{
              fontFamily: MONO_FONT_FAMILY,
              fontSize: "0.9em",
              padding: "1px 4px",
              borderRadius: 4,
              background: tone === "own" ? "rgba(255,255,255,0.18)" : c.bg,
              border: tone === "own" ? "none" : `1px solid ${c.border}`,
            }}
          >
            {n.text}
          </code>
        );
      case "link":
      case "autolink":
        if (!isSafeMarkdownUrl(n.url)) return n.text;
        return (
          <a
            key={i}
            href={n.url}
            rel="noopener noreferrer"
            onClick={onLinkClick(n.url)}
            style={{ color: tone === "own" ? "inherit" : c.accent, textDecoration: "underline", textUnderlineOffset: 2 }}
          >
            {n.text}
          </a>
        );
      case "strong":
        return (
          <strong key={i} style={{ fontWeight: 600 }}>
            <Inline nodes={n.children} tone={tone} />
          </strong>
        );
      case "em":
        return (
          <em key={i}>
            <Inline nodes={n.children} tone={tone} />
          </em>
        );
    }
  });
}

const InlineText = ({ text, tone }: { text: string; tone: MarkdownTone }) => <Inline nodes={useMemo(() => parseInline(text), [text])} tone={tone} />;

function CodeBlock({ block, tone }: { block: Extract<MarkdownBlock, { kind: "code" }>; tone: MarkdownTone }) {
  useTranslation();
  const [expanded, setExpanded] = useState(false);
  const fold = foldCode(block.text, expanded);
  const label = foldLabel(fold);
  const c = theme.colors;
  return (
    <div data-testid="markdown-code" data-language={block.language || undefined} style={{ margin: "6px 0" }}>
      <pre
        style={{
          margin: 0,
          padding: "10px 12px",
          overflowX: "auto",
          borderRadius: 8,
          background: tone === "own" ? "rgba(0,0,0,0.18)" : c.bg,
          border: `1px solid ${tone === "own" ? "transparent" : c.border}`,
          fontFamily: MONO_FONT_FAMILY,
          fontSize: 13,
          lineHeight: 1.5,
          userSelect: "text",
          whiteSpace: "pre",
        }}
      >
        <code>{fold.text}</code>
      </pre>
      {label && (
        <button
          type="button"
          onClick={() => setExpanded((e) => !e)}
          aria-expanded={expanded}
          style={{ marginTop: 4, padding: "2px 0", border: "none", background: "none", color: tone === "own" ? "inherit" : c.accent, font: "inherit", fontSize: 13, cursor: "pointer" }}
        >
          {label}
        </button>
      )}
    </div>
  );
}

function TableBlock(props: { block: Extract<MarkdownBlock, { kind: "table" }>; tone: MarkdownTone; contentWidth: number; compact: boolean; fontScale: number; measure: MeasureText }) {
  const { t } = useTranslation();
  const { block, tone, contentWidth, compact, fontScale, measure } = props;
  const layout = useMemo(
    () => planTableLayout(block.rows, { compact, fontScale, borderWidth: 1, contentWidth }, measure),
    [block.rows, compact, fontScale, contentWidth, measure],
  );
  const scroller = useRef<HTMLDivElement>(null);
  const [edges, setEdges] = useState({ left: false, right: false });
  const readEdges = () => {
    const el = scroller.current;
    if (!el) return;
    const left = el.scrollLeft > 1;
    const right = el.scrollLeft + el.clientWidth < el.scrollWidth - 1;
    setEdges((e) => (e.left === left && e.right === right ? e : { left, right }));
  };
  useLayoutEffect(readEdges, [layout]);
  const c = theme.colors;
  const pad = compact ? "6px 10px" : "8px 12px";
  const cell = (header: boolean, i: number): CSSProperties => ({
    width: layout.columns[i]?.width,
    minWidth: layout.columns[i]?.width,
    padding: pad,
    textAlign: layout.columns[i]?.align ?? "left",
    border: `1px solid ${c.border}`,
    fontWeight: header ? 600 : 400,
    background: header ? (tone === "own" ? "rgba(0,0,0,0.12)" : c.bg) : undefined,
    verticalAlign: "top",
    ...WRAP_ANYWHERE,
  });
  const [head, ...body] = block.rows;
  const fade = (side: "left" | "right"): CSSProperties => ({
    position: "absolute",
    top: 0,
    bottom: 0,
    [side]: 0,
    width: 24,
    pointerEvents: "none",
    background: `linear-gradient(to ${side === "left" ? "right" : "left"}, ${tone === "own" ? c.accent : c.card}, transparent)`,
  });
  const table = (
    <table style={{ borderCollapse: "collapse", tableLayout: "fixed", width: layout.width, fontSize: BASE_PX * Math.min(1.6, Math.max(0.8, fontScale)) }}>
      <thead>
        <tr>
          {(head ?? []).map((text, i) => (
            <th key={i} style={cell(true, i)}>
              <InlineText text={text} tone={tone} />
            </th>
          ))}
        </tr>
      </thead>
      <tbody>
        {body.map((row, r) => (
          <tr key={r}>
            {layout.columns.map((_, i) => (
              <td key={i} style={cell(false, i)}>
                <InlineText text={row[i] ?? ""} tone={tone} />
              </td>
            ))}
          </tr>
        ))}
      </tbody>
    </table>
  );
  return (
    <div data-testid="markdown-table" data-scroll={layout.scroll ? "true" : "false"} style={{ position: "relative", margin: "6px 0" }}>
      {layout.scroll ? (
        <div ref={scroller} role="region" aria-label={t("chat.markdown.scrollTable")} tabIndex={0} onScroll={readEdges} style={{ overflowX: "auto" }}>
          {table}
        </div>
      ) : (
        table
      )}
      {layout.scroll && edges.left && <div data-fade="left" style={fade("left")} />}
      {layout.scroll && edges.right && <div data-fade="right" style={fade("right")} />}
    </div>
  );
}

function ListBlock({ block, tone }: { block: Extract<MarkdownBlock, { kind: "list" }>; tone: MarkdownTone }) {
  const last = block.start + block.items.length - 1;
  const indent = listIndent(block.ordered, last);
  const Tag = block.ordered ? "ol" : "ul";
  return (
    <Tag style={{ margin: "4px 0", padding: 0, listStyle: "none" }}>
      {block.items.map((item, i) => (
        <li key={i} style={{ display: "flex", alignItems: "baseline", margin: "2px 0" }}>
          <span aria-hidden="true" style={{ flex: `0 0 ${indent}px`, textAlign: block.ordered ? "right" : "left", paddingRight: block.ordered ? 6 : 0, boxSizing: "border-box", fontVariantNumeric: "tabular-nums" }}>
            {block.ordered ? `${block.start + i}.` : "•"}
          </span>
          <span style={{ flex: "1 1 auto", minWidth: 0, ...WRAP_ANYWHERE }}>
            <InlineText text={item} tone={tone} />
          </span>
        </li>
      ))}
    </Tag>
  );
}

function Block(props: Omit<MarkdownTextProps, "children" | "tone"> & { block: MarkdownBlock; tone: MarkdownTone }) {
  const { block, tone } = props;
  const c = theme.colors;
  switch (block.kind) {
    case "rule":
      return <hr style={{ border: "none", borderTop: `1px solid ${tone === "own" ? "rgba(255,255,255,0.35)" : c.border}`, margin: "10px 0" }} />;
    case "image":
      return props.renderImage ? <div style={{ margin: "6px 0" }}>{props.renderImage(block)}</div> : null;
    case "code":
      return <CodeBlock block={block} tone={tone} />;
    case "heading": {
      const Tag = `h${block.level}` as "h1";
      return (
        <Tag style={{ margin: "10px 0 4px", fontSize: HEADING_PX[block.level - 1], fontWeight: 600, lineHeight: 1.4, ...WRAP_ANYWHERE }}>
          <InlineText text={block.text} tone={tone} />
        </Tag>
      );
    }
    case "table":
      return (
        <TableBlock
          block={block}
          tone={tone}
          contentWidth={props.contentWidth}
          compact={props.compact ?? false}
          fontScale={props.fontScale ?? 1}
          measure={props.measure ?? measureWithCanvas}
        />
      );
    case "list":
      return <ListBlock block={block} tone={tone} />;
    case "quote":
      return (
        <blockquote
          style={{
            margin: "6px 0",
            padding: "2px 0 2px 10px",
            borderLeft: `3px solid ${tone === "own" ? "rgba(255,255,255,0.5)" : c.border}`,
            color: tone === "own" ? "inherit" : c.textSecondary,
            whiteSpace: "pre-wrap",
            ...WRAP_ANYWHERE,
          }}
        >
          <InlineText text={block.text} tone={tone} />
        </blockquote>
      );
    case "paragraph":
      return (
        <p style={{ margin: "4px 0", whiteSpace: "pre-wrap", ...WRAP_ANYWHERE }}>
          <InlineText text={block.text} tone={tone} />
        </p>
      );
  }
}

export const MarkdownText = memo(function MarkdownText(props: MarkdownTextProps) {
  const { children, renderImage } = props;
  const tone = props.tone ?? "agent";
  const blocks = useMemo(() => parseMarkdownBlocks(children, { hubImages: renderImage !== undefined }), [children, renderImage]);
  return (
    <div data-testid="markdown" style={{ fontSize: BASE_PX * Math.min(1.6, Math.max(0.8, props.fontScale ?? 1)), lineHeight: 1.6, minWidth: 0 }}>
      {blocks.map((block) =>
        props.sourceLines ? (
          <div key={`${block.kind}:${block.from}`} data-from={block.from} data-to={block.to}>
            <Block {...props} block={block} tone={tone} />
          </div>
        ) : (
          <Block key={`${block.kind}:${block.from}`} {...props} block={block} tone={tone} />
        ),
      )}
    </div>
  );
});
