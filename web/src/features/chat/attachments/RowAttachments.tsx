// A row's attachments: images in a grid, file cards with their badge, save
// and preview, audio inline. Hub files load through the account's fetch.
import { lazy, Suspense, useEffect, useRef, useState, type CSSProperties, type MouseEvent } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { openImageWindow, type ImageEntry } from "#/platform/windows/imageWindow";
import type { ChatRow } from "../model/chatRow";
import { fetchFileBlob, authorizedFileUrl, revealSavedFile, saveFileInBrowser, saveFileNatively } from "./hubFiles";
import { fileBadgeFor, formatFileSize, isTextPreviewable, presentationKind } from "./kinds";
import { MarkdownText } from "../markdown/MarkdownText";
import { attachmentMetadata, useAttachmentMetadataVersion } from "./metadataCache";
import { rowAttachments, type RowSide, type ShownAttachment } from "./rowAttachments";
import { claimAudioPlayer } from "#/platform/audio/singlePlayer";
import { useUploadStates } from "./uploadStates";
import { localOutcomeText, openLocalFile, readLocalImage, revealLocalFile } from "./localFiles";
import { decodeTextPreview, formatAudioTime, middleEllipsis, nextRate, type TextPreview } from "./textPreview";
import "./texts";
import "../texts/register";

function useFileUrl(cfg: HubConfig, a: ShownAttachment): { url: string | null; failed: boolean; failure?: string; retry(): void } {
  const { t } = useTranslation();
  const [state, setState] = useState<{ key: string; url: string | null; failed: boolean; failure?: string }>({ key: "", url: null, failed: false });
  const [attempt, setAttempt] = useState(0);
  const local = a.localOnly && a.localNodeId && a.localRelPath ? { localNodeId: a.localNodeId, localRelPath: a.localRelPath } : null;
  const key = `${a.uri ?? ""}|${local ? local.localNodeId + ":" + local.localRelPath : ""}|${attempt}`;
  useEffect(() => {
    if (local) {
      // A file of a node on this computer is read natively; its address lives as long as the tile.
      let alive = true;
      let made: string | null = null;
      void readLocalImage(cfg, local).then((read) => {
        if (!alive) return;
        if ("blob" in read) setState({ key, url: (made = URL.createObjectURL(read.blob)), failed: false });
        else {
          const text = localOutcomeText(read.outcome, "image");
          setState({ key, url: null, failed: true, failure: text ? t(text.key, text.params) : undefined });
        }
      });
      return () => {
        alive = false;
        if (made) URL.revokeObjectURL(made);
      };
    }
    if (!a.uri || !a.needsAuth) return;
    let alive = true;
    authorizedFileUrl(cfg, a.uri).then(
      (url) => alive && setState({ key, url, failed: false }),
      () => alive && setState({ key, url: null, failed: true }),
    );
    return () => {
      alive = false;
    };
    // `local` is rebuilt each render; `key` carries what it says.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [cfg, a.uri, a.needsAuth, key]);
  const current = !local && a.uri && !a.needsAuth ? { url: a.uri, failed: false } : state.key === key ? state : { url: null, failed: false };
  return { url: current.url, failed: current.failed, failure: "failure" in current ? current.failure : undefined, retry: () => setAttempt((n) => n + 1) };
}

function imageEntries(items: ShownAttachment[]): ImageEntry[] {
  return items.filter((a) => a.uri).map((a) => ({ key: a.key, name: a.name, mime: a.mime, ...(a.needsAuth ? { authUri: a.uri } : { uri: a.uri }) }));
}

function ImageTile({ cfg, a, size, onOpen }: { cfg: HubConfig; a: ShownAttachment; size: number | null; onOpen(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const { url, failed, failure, retry } = useFileUrl(cfg, a);
  const box: CSSProperties = size
    ? { width: size, height: size, objectFit: "cover" }
    : { maxWidth: 260, maxHeight: 220, minWidth: 60, minHeight: 40, objectFit: "contain" };
  if (failed)
    return (
      <button type="button" onClick={retry} data-testid="chat-image-failed" style={{ ...box, width: size ?? 200, height: size ?? 120, border: `1px dashed ${c.border}`, borderRadius: 10, background: c.card, color: c.textSecondary, fontSize: 12, cursor: "pointer", padding: 8 }}>
        {failure ?? t("chat.viewer.loadFailed", { name: a.name })}
      </button>
    );
  return (
    <button
      type="button"
      data-testid="chat-image"
      data-name={a.name}
      data-loaded={url ? "1" : "0"}
      aria-label={t("chat.attach.openImage", { name: a.name })}
      data-upload={a.upload ?? ""}
      onClick={onOpen}
      style={{ position: "relative", padding: 0, border: `1px solid ${c.border}`, borderRadius: 10, overflow: "hidden", background: c.card, cursor: "zoom-in", display: "block", lineHeight: 0 }}
    >
      {url ? <img src={url} alt={a.name} draggable={false} style={{ display: "block", ...box }} /> : <div style={{ width: size ?? 200, height: size ?? 140, background: `color-mix(in srgb, ${c.text} 6%, ${c.card})` }} />}
      {a.upload && a.upload !== "done" ? (
        <span data-testid="chat-image-upload" style={{ position: "absolute", left: 0, right: 0, bottom: 0, padding: "3px 6px", lineHeight: "16px", fontSize: 11, color: "#fff", background: a.upload === "failed" ? "rgba(185,28,28,0.86)" : "rgba(17,24,39,0.66)", textAlign: "left" }}>
          {t(a.upload === "queued" ? "chat.uploadQueued" : a.upload === "uploading" ? "chat.uploadProgress" : "chat.fileStatus.sendFailed")}
        </span>
      ) : null}
    </button>
  );
}

// A video plays in the row, from the same authorised address an image uses.
function VideoTile({ cfg, a }: { cfg: HubConfig; a: ShownAttachment }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const { url, failed, retry } = useFileUrl(cfg, a);
  if (failed)
    return (
      <button type="button" onClick={retry} data-testid="chat-video-failed" style={{ width: 260, height: 146, border: `1px dashed ${c.border}`, borderRadius: 10, background: c.card, color: c.textSecondary, fontSize: 12, cursor: "pointer", padding: 8 }}>
        {t("chat.viewer.loadFailed", { name: a.name })}
      </button>
    );
  return url ? (
    <video data-testid="chat-video" data-name={a.name} src={url} controls preload="metadata" aria-label={a.name} style={{ display: "block", width: 260, maxWidth: "100%", maxHeight: 220, borderRadius: 10, border: `1px solid ${c.border}`, background: "#000" }} />
  ) : (
    <div data-testid="chat-video" data-name={a.name} data-loaded="0" style={{ width: 260, height: 146, borderRadius: 10, background: `color-mix(in srgb, ${c.text} 6%, ${c.card})` }} />
  );
}

const ImageViewer = lazy(() => import("../viewer/ImageViewer").then((m) => ({ default: m.ImageViewer })));

const clockNow = () => Date.now();

function AudioCard({ cfg, a }: { cfg: HubConfig; a: ShownAttachment }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const { url } = useFileUrl(cfg, a);
  const ref = useRef<HTMLAudioElement>(null);
  const [playing, setPlaying] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(0);
  const [rate, setRate] = useState(1);
  const [failed, setFailed] = useState(false);
  const toggle = () => {
    const el = ref.current;
    if (!el) return;
    if (!el.paused) return el.pause();
    claimAudioPlayer("chat-audio-card", () => el.pause());
    if (el.duration && el.duration - el.currentTime < 0.15) el.currentTime = 0;
    el.play().catch(() => setFailed(true));
  };
  return (
    <div data-testid="chat-audio-card" style={{ display: "flex", alignItems: "center", gap: 10, padding: "8px 12px", borderRadius: 12, border: `1px solid ${c.border}`, background: c.card, width: 280, boxSizing: "border-box" }}>
      {url ? (
        <audio
          ref={ref}
          src={url}
          preload="metadata"
          onPlay={() => setPlaying(true)}
          onPause={() => setPlaying(false)}
          onTimeUpdate={(e) => setTime(e.currentTarget.currentTime)}
          onLoadedMetadata={(e) => setDuration(e.currentTarget.duration)}
          onError={() => setFailed(true)}
        />
      ) : null}
      <button type="button" onClick={toggle} disabled={!url} aria-label={t(playing ? "chat.audio.pause" : "chat.audio.play")} style={{ width: 32, height: 32, borderRadius: 16, border: "none", background: fileBadgeFor(a.name, a.mime, theme.themeMode() === "dark").color, color: "#fff", cursor: "pointer", flex: "none" }}>
        {playing ? "❚❚" : "▶"}
      </button>
      <div style={{ minWidth: 0, flex: 1 }}>
        <div style={{ fontSize: 13, color: c.text, whiteSpace: "nowrap" }}>{middleEllipsis(a.name, 26)}</div>
        <div style={{ fontSize: 11.5, color: failed ? c.failed : c.textMuted }}>
          {failed ? t("chat.audio.playbackFailed") : url ? `${formatAudioTime(time)} / ${formatAudioTime(duration)}` : t("chat.audio.loading")}
        </div>
      </div>
      <button
        type="button"
        aria-label={t("chat.audio.speed", { rate: `${rate}×` })}
        onClick={() => {
          const next = nextRate(rate);
          setRate(next);
          if (ref.current) ref.current.playbackRate = next;
        }}
        style={{ border: `1px solid ${c.border}`, background: "transparent", color: c.textSecondary, borderRadius: 8, fontSize: 11.5, padding: "2px 6px", cursor: "pointer" }}
      >
        {rate}×
      </button>
    </div>
  );
}

type SaveState = { kind: "idle" } | { kind: "busy"; p: number | null } | { kind: "saved"; path: string } | { kind: "failed"; detail: string };

function FileCard({ cfg, a, onRetry }: { cfg: HubConfig; a: ShownAttachment; onRetry?: () => void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const dark = theme.themeMode() === "dark";
  const badge = fileBadgeFor(a.name, a.mime, dark);
  const [save, setSave] = useState<SaveState>({ kind: "idle" });
  const [localNote, setLocalNote] = useState<string | null>(null);
  const [localBusy, setLocalBusy] = useState(false);
  async function local(action: "open" | "reveal") {
    if (localBusy) return;
    setLocalBusy(true);
    try {
      const text = localOutcomeText(await (action === "open" ? openLocalFile : revealLocalFile)(cfg, a), action);
      setLocalNote(text ? t(text.key, text.params) : null);
    } finally {
      setLocalBusy(false);
    }
  }
  const [preview, setPreview] = useState<TextPreview | { kind: "failed" } | "loading" | null>(null);
  // Markdown opens rendered (through the chat's own renderer, which runs
  // nothing); every other text, HTML and SVG included, only as source.
  const markdown = presentationKind(a.name, a.mime) === "md";
  const [asSource, setAsSource] = useState(false);
  const canDownload = !!a.uri && (!a.upload || a.upload === "done");

  async function download(e: MouseEvent) {
    if (!a.uri) return;
    const direct = e.altKey;
    setSave({ kind: "busy", p: null });
    try {
      const blob = await fetchFileBlob(cfg, a.uri, (got, total) => total && setSave({ kind: "busy", p: Math.floor((got / total) * 100) }));
      if (!isDesktopShell()) {
        saveFileInBrowser(a.name, blob);
        return setSave({ kind: "idle" });
      }
      const out = await saveFileNatively(a.name, blob, { direct, title: t("chat.file.nativeHint") });
      if (out.kind === "saved") setSave({ kind: "saved", path: out.path });
      else if (out.kind === "cancelled") setSave({ kind: "idle" });
      else setSave({ kind: "failed", detail: out.error });
    } catch (error) {
      setSave({ kind: "failed", detail: error instanceof Error ? error.message : String(error) });
    }
  }

  async function togglePreview() {
    if (preview) return setPreview(null);
    if (!a.uri) return;
    setPreview("loading");
    try {
      const blob = await fetchFileBlob(cfg, a.uri);
      setPreview(decodeTextPreview(new Uint8Array(await blob.arrayBuffer())));
    } catch {
      setPreview({ kind: "failed" });
    }
  }

  let status: string;
  let statusColour = c.textMuted;
  if (a.upload === "queued") status = t("chat.uploadQueued");
  else if (a.upload === "uploading") status = t("chat.uploadProgress");
  else if (a.upload === "failed") {
    status = t("chat.fileStatus.sendFailed");
    statusColour = c.failed;
  } else if (save.kind === "busy") status = save.p === null ? t("chat.fileStatus.downloading") : `${save.p}%`;
  else if (save.kind === "saved") status = t("chat.fileStatus.saved");
  else if (save.kind === "failed") {
    status = t("chat.attach.downloadFailed", { detail: save.detail });
    statusColour = c.failed;
  } else if (localNote) {
    status = localNote;
    statusColour = c.failed;
  } else status = [formatFileSize(a.size), a.localOnly ? t("chat.file.localHint") : ""].filter(Boolean).join(" · ") || t("chat.fileStatus.ready");

  const linkButton: CSSProperties = { border: "none", background: "transparent", padding: 0, color: c.accent, font: "inherit", fontSize: 12.5, cursor: "pointer", fontWeight: 600 };
  return (
    <div data-testid="chat-file-card" data-name={a.name} data-upload={a.upload ?? ""} style={{ display: "flex", flexDirection: "column", gap: 6, width: 300, maxWidth: "100%", boxSizing: "border-box", padding: "10px 12px", borderRadius: 12, border: `1px solid ${c.border}`, background: c.card }}>
      <div style={{ display: "flex", alignItems: "center", gap: 10 }}>
        <div data-testid="chat-file-badge" aria-hidden style={{ width: 38, height: 44, flex: "none", borderRadius: 7, background: badge.color, color: "#fff", display: "flex", alignItems: "flex-end", justifyContent: "center", paddingBottom: 7, boxSizing: "border-box", fontSize: badge.label.length > 2 ? 10.5 : 14, fontWeight: 700, letterSpacing: 0.3, clipPath: "polygon(0 0, 72% 0, 100% 24%, 100% 100%, 0 100%)" }}>
          {badge.label}
        </div>
        <div style={{ minWidth: 0, flex: 1 }}>
          <div title={a.name} style={{ fontSize: 13.5, color: c.text, fontWeight: 500, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
            {a.name}
          </div>
          <div data-testid="chat-file-status" style={{ fontSize: 11.5, color: statusColour, marginTop: 2, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
            {status}
          </div>
        </div>
      </div>
      {a.upload === "failed" && onRetry ? (
        <button type="button" data-testid="chat-retry-whole" onClick={onRetry} style={{ ...linkButton, alignSelf: "flex-start", color: c.failed }}>
          {t("chat.retryWholeMessage")}
        </button>
      ) : null}
      {canDownload ? (
        <div style={{ display: "flex", gap: 14, alignItems: "center", borderTop: `1px solid ${c.border}`, paddingTop: 6 }}>
          <button type="button" data-testid="chat-file-save" title={t("chat.file.saveHint")} disabled={save.kind === "busy"} onClick={(e) => void download(e)} style={linkButton}>
            {t("chat.attach.save")}
          </button>
          {isTextPreviewable(a.name, a.mime) ? (
            <button type="button" data-testid="chat-file-preview" onClick={() => void togglePreview()} style={linkButton}>
              {t(preview ? "chat.file.previewClose" : "chat.file.preview")}
            </button>
          ) : null}
          {save.kind === "saved" ? (
            <button type="button" data-testid="chat-file-reveal" onClick={() => void revealSavedFile(save.path).catch(() => {})} style={{ ...linkButton, color: c.textSecondary, fontWeight: 500 }}>
              {t("chat.file.reveal")}
            </button>
          ) : null}
        </div>
      ) : null}
      {a.localOnly && !a.uri ? (
        <div style={{ display: "flex", gap: 14, alignItems: "center", borderTop: `1px solid ${c.border}`, paddingTop: 6 }}>
          <button type="button" data-testid="chat-file-local-open" disabled={localBusy} onClick={() => void local("open")} style={linkButton}>
            {t("chat.file.localOpen")}
          </button>
          <button type="button" data-testid="chat-file-local-reveal" disabled={localBusy} onClick={() => void local("reveal")} style={{ ...linkButton, color: c.textSecondary, fontWeight: 500 }}>
            {t("chat.file.reveal")}
          </button>
        </div>
      ) : null}
      {preview ? (
        <div data-testid="chat-file-preview-body" style={{ maxHeight: 260, overflow: "auto", borderRadius: 8, background: `color-mix(in srgb, ${c.text} 5%, ${c.card})`, padding: 8 }}>
          {preview === "loading" ? (
            <span style={{ fontSize: 12, color: c.textMuted }}>{t("chat.fileStatus.downloading")}</span>
          ) : preview.kind === "text" ? (
            <>
              {markdown ? (
                <button type="button" data-testid="chat-file-preview-mode" onClick={() => setAsSource((v) => !v)} style={{ ...linkButton, float: "right", fontSize: 11.5, marginLeft: 8 }}>
                  {t(asSource ? "chat.file.previewRendered" : "chat.file.previewSource")}
                </button>
              ) : null}
              {markdown && !asSource ? (
                <div data-testid="chat-file-preview-rendered" style={{ fontSize: 12.5, color: c.text }}>
                  <MarkdownText contentWidth={260} compact>
                    {preview.text}
                  </MarkdownText>
                </div>
              ) : (
                <pre data-testid="chat-file-preview-source" style={{ margin: 0, fontSize: 12, lineHeight: 1.5, whiteSpace: "pre-wrap", wordBreak: "break-word", color: c.text }}>
                  {preview.text}
                </pre>
              )}
              {preview.truncated ? <div style={{ fontSize: 11.5, color: c.textMuted, marginTop: 6 }}>{t("chat.file.previewTruncated")}</div> : null}
            </>
          ) : (
            <span style={{ fontSize: 12, color: preview.kind === "failed" ? c.failed : c.textMuted }}>
              {t(preview.kind === "tooLarge" ? "chat.file.previewTooLarge" : preview.kind === "failed" ? "chat.file.previewFailed" : "chat.file.previewBinary")}
            </span>
          )}
        </div>
      ) : null}
    </div>
  );
}

export function RowAttachments({ cfg, row, side, align, title, onRetry }: { cfg: HubConfig; row: ChatRow; side: RowSide; align: "start" | "end"; title: string; onRetry?: () => void }) {
  useAttachmentMetadataVersion();
  const [inPage, setInPage] = useState<{ images: ImageEntry[]; index: number } | null>(null);
  const uploads = useUploadStates(row._localId);
  const items = rowAttachments(uploads ? { ...row, _uploadStates: uploads } : row, side, cfg.serverUrl, (id) => attachmentMetadata.get(cfg, id));
  const lookups = items.filter((a) => a.lookup && a.fileId).map((a) => a.fileId as string);
  const lookupKey = lookups.join(",");
  useEffect(() => {
    if (lookupKey) void attachmentMetadata.prefetch(cfg, lookupKey.split(","));
  }, [cfg, lookupKey]);
  if (!items.length) return null;
  const images = items.filter((a) => a.isImage);
  const others = items.filter((a) => !a.isImage);
  const open = (a: ShownAttachment) => {
    // A picture kept on this computer's node opens with the system's viewer.
    if (a.localOnly && !a.uri) return void openLocalFile(cfg, a);
    const entries = imageEntries(images);
    const index = Math.max(0, entries.findIndex((e) => e.key === a.key));
    // Outside the desktop shell, or when the window cannot open, the viewer shows in the page.
    void openImageWindow({ v: 1, profileId: cfg.profileId ?? null, serverUrl: cfg.serverUrl, title, images: entries, index, at: clockNow() }).then((shown) => {
      if (!shown) setInPage({ images: entries, index });
    });
  };
  const tile = images.length >= 2 ? (images.length === 2 || images.length === 4 ? 112 : 92) : null;
  return (
    <div data-testid="chat-attachments-row" style={{ display: "flex", flexDirection: "column", gap: 6, alignSelf: align === "end" ? "flex-end" : "flex-start", alignItems: align === "end" ? "flex-end" : "flex-start", maxWidth: "100%" }}>
      {images.length ? (
        <div data-testid="chat-image-grid" data-count={images.length} style={{ display: "grid", gridTemplateColumns: tile ? `repeat(${images.length === 2 || images.length === 4 ? 2 : 3}, ${tile}px)` : "auto", gap: 4 }}>
          {images.map((a) => (
            <ImageTile key={a.key} cfg={cfg} a={a} size={tile} onOpen={() => open(a)} />
          ))}
        </div>
      ) : null}
      {others.map((a) =>
        a.isAudio && !a.upload ? (
          <AudioCard key={a.key} cfg={cfg} a={a} />
        ) : a.isVideo && a.uri && !a.localOnly && (!a.upload || a.upload === "done") ? (
          <VideoTile key={a.key} cfg={cfg} a={a} />
        ) : (
          <FileCard key={a.key} cfg={cfg} a={a} onRetry={onRetry} />
        ),
      )}
      {inPage ? (
        <Suspense fallback={null}>
          <ImageViewer cfg={cfg} images={inPage.images} index={inPage.index} onClose={() => setInPage(null)} />
        </Suspense>
      ) : null}
    </div>
  );
}
