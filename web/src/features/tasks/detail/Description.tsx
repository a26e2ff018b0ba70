// The description: the shared rich editor, loaded on demand, or the source
// text when the rich view could lose content or its chunk fails to load.
// Saved when focus leaves the field. Pasted or dropped images go to the
// Hub's file store and come back as image links; dictation types into it.
import { Component, lazy, Suspense, useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { loadRichEditor } from "#/features/chat/rich/load";
import { hasRawHtml } from "#/features/chat/rich/richSafety";
import { VoiceInputButton } from "#/features/voice/VoiceInputButton";
import type { HubConfig } from "#/hub/config";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { imageLink, insertText, pastedImages } from "./descriptionInsert";
import { dt } from "./texts";

export type UploadImage = (file: File) => Promise<string>;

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

export interface DescriptionProps {
  value: string;
  readOnly: boolean;
  onSave(text: string): void;
  cfg?: HubConfig;
  // Stores an image on the Hub and gives back its file id.
  upload?: UploadImage;
}

export function Description({ value, readOnly, onSave, cfg, upload }: DescriptionProps) {
  const c = theme.colors;
  // Mounted once per task (the parent keys it by id); text put in from
  // outside the editor (an uploaded image, dictation) opens it again on the
  // new text.
  const [opened, setOpened] = useState(value);
  const [round, setRound] = useState(0);
  const draft = useRef(value);
  const cancelled = useRef(false);
  const area = useRef<HTMLTextAreaElement>(null);
  const [sourceText, setSourceText] = useState(value);
  const [uploads, setUploads] = useState<{ busy: number; failed: string | null }>({ busy: 0, failed: null });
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

  // New text from outside the field: kept as the draft, saved, and shown by
  // whichever view is open.
  const put = useCallback(
    (next: string) => {
      draft.current = next;
      setSourceText(next);
      setOpened(next);
      setRound((r) => r + 1);
      onSave(next);
    },
    [onSave],
  );
  const putImages = async (files: File[], at: { start: number; end: number } | null) => {
    if (!upload) return;
    for (const file of files) {
      setUploads((u) => ({ busy: u.busy + 1, failed: null }));
      try {
        const id = await upload(file);
        const current = draft.current;
        const spot = at ?? { start: current.length, end: current.length };
        const { value: next, cursor } = insertText(current, spot.start, spot.end, imageLink(id));
        at = { start: cursor, end: cursor };
        put(next);
        setUploads((u) => ({ ...u, busy: u.busy - 1 }));
      } catch (err) {
        const reason = err instanceof Error && err.message ? err.message : "HTTP 0";
        setUploads((u) => ({ busy: u.busy - 1, failed: reason }));
      }
    }
  };
  const onFiles = (files: File[]) => void putImages(files.filter((f) => f.type.startsWith("image/")), null);

  const textarea = (
    <textarea
      ref={area}
      data-testid="task-description-source"
      value={sourceText}
      readOnly={readOnly}
      onChange={(e) => {
        draft.current = e.target.value;
        setSourceText(e.target.value);
      }}
      onPaste={(e) => {
        const files = pastedImages(e.clipboardData);
        if (!files.length || readOnly || !upload) return;
        e.preventDefault();
        const at = { start: e.currentTarget.selectionStart, end: e.currentTarget.selectionEnd };
        void putImages(files, at);
      }}
      onKeyDown={(e) => {
        if (e.key === "Escape") {
          // Only the field goes back; the drawer stays open.
          e.preventDefault();
          e.stopPropagation();
          cancelled.current = true;
          setSourceText(opened);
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
        {!readOnly && cfg ? (
          <span style={{ marginLeft: forced ? "auto" : undefined, display: "inline-flex" }}>
            <VoiceInputButton cfg={cfg} textarea={area} value={sourceText} onChange={put} />
          </span>
        ) : null}
      </div>
      {uploads.busy ? <div style={{ fontSize: 11, color: c.textMuted, marginBottom: 6 }}>{dt("desc.uploading")}</div> : null}
      {uploads.failed ? (
        <div role="alert" data-testid="task-description-upload-failed" style={{ fontSize: 11, color: c.failed, marginBottom: 6 }}>
          {dt("desc.uploadFailed", { reason: uploads.failed })}
        </div>
      ) : null}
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
            <Editor key={round} value={opened} onChange={(md) => (draft.current = md)} onFiles={upload && !readOnly ? onFiles : undefined} style={{ minHeight: 64, padding: "2px 12px", background: c.bg, fontSize: 13, lineHeight: "20px" }} />
          </Suspense>
        </ChunkBoundary>
      )}
    </section>
  );
}
