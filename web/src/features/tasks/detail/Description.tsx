// The description: the shared rich editor, loaded on demand, or the source
// text when the rich view could lose content or its chunk fails to load.
// Saved when focus leaves the field.
import { Component, lazy, Suspense, useEffect, useRef, useState, type ReactNode } from "react";
import { loadRichEditor } from "#/features/chat/rich/load";
import { hasRawHtml } from "#/features/chat/rich/richSafety";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { dt } from "./texts";

const Editor = lazy(() => loadRichEditor().then((m) => ({ default: m.RichDescriptionEditor })));

class ChunkBoundary extends Component<{ fallback: ReactNode; children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}

export function Description({ value, readOnly, onSave }: { value: string; readOnly: boolean; onSave(text: string): void }) {
  const c = theme.colors;
  // Mounted once per task (the parent keys it by id).
  const [opened] = useState(value);
  const draft = useRef(value);
  const cancelled = useRef(false);
  const [source, setSource] = useState(() => hasRawHtml(value));
  const [forced, setForced] = useState(() => hasRawHtml(value));
  // The rich view opens only when it keeps every letter of the text.
  useEffect(() => {
    if (hasRawHtml(opened)) return;
    let live = true;
    void loadRichEditor().then(
      (m) => {
        if (!live) return;
        const safe = m.richSafety(opened);
        if (!safe.ok) {
          setSource(true);
          setForced(true);
        }
      },
      () => live && setSource(true),
    );
    return () => {
      live = false;
    };
  }, [opened]);

  const textarea = (
    <textarea
      data-testid="task-description-source"
      defaultValue={opened}
      readOnly={readOnly}
      onChange={(e) => (draft.current = e.target.value)}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          // Only the field goes back; the drawer stays open.
          e.preventDefault();
          e.stopPropagation();
          cancelled.current = true;
          e.currentTarget.value = opened;
          draft.current = opened;
          e.currentTarget.blur();
        }
      }}
      rows={6}
      style={{ width: "100%", boxSizing: "border-box", padding: "8px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "ui-monospace, monospace", fontSize: 12, resize: "vertical" }}
    />
  );
  return (
    <section
      data-testid="task-description"
      onBlur={(e) => {
        if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
        if (cancelled.current) {
          cancelled.current = false;
          return;
        }
        if (!readOnly) onSave(draft.current);
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, marginBottom: 6 }}>
        <h3 style={{ margin: 0, fontSize: 13, fontWeight: 600, color: c.textSecondary }}>{dt("detail.description")}</h3>
        {!readOnly && !forced ? (
          <button
            type="button"
            data-testid="task-description-mode"
            aria-pressed={source}
            onClick={() => setSource((s) => !s)}
            style={{ marginLeft: "auto", padding: "2px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: source ? `${c.accent}14` : "transparent", color: source ? c.accent : c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 11, cursor: "pointer" }}
          >
            {dt("detail.source")}
          </button>
        ) : null}
      </div>
      {forced ? (
        <div data-testid="task-description-forced" style={{ fontSize: 11, color: c.textMuted, marginBottom: 6 }}>
          {dt("detail.forcedSource")}
        </div>
      ) : null}
      {source || readOnly ? (
        textarea
      ) : (
        <ChunkBoundary fallback={textarea}>
          <Suspense fallback={<div style={{ height: 120 }} />}>
            <Editor value={opened} onChange={(md) => (draft.current = md)} style={{ minHeight: 64, padding: "2px 12px", background: c.bg, fontSize: 13, lineHeight: "20px" }} />
          </Suspense>
        </ChunkBoundary>
      )}
    </section>
  );
}
