// The composer's queued attachments: image thumbnails (with the annotator
// one click away) and file chips. Object addresses of the thumbnails are
// released when an item goes, is replaced by its annotated copy, or the
// composer closes, so a long-open chat does not keep every pasted image.
import { lazy, Suspense, useState } from "react";
import { useObjectUrl } from "./useObjectUrl";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import type { HubConfig } from "#/hub/config";
import { getHubStorageSnapshot, storageScopeKey } from "#/hub/uploads/storageConfig";
import { addToDraft, sendBlocker, sendLimitBytes, type DraftItem } from "./draft";
import { fileBadgeFor, isDraftImage } from "./kinds";
import "./texts";
import "../texts/register";

const Annotator = lazy(() => import("../annotator/Annotator"));

const asItem = (f: File, uri: string): DraftItem => ({ uri, fileName: f.name, mimeType: f.type, fileSize: f.size, file: f });

// What a pick adds to the queue, within the message's limits.
export function addPickedFiles(current: File[], picked: File[]): { next: File[]; notice: string } {
  const out = addToDraft(
    current.map((f, i) => asItem(f, String(i))),
    picked.map((f, i) => asItem(f, "p" + i)),
  );
  return { next: out.next.map((d) => d.file as File), notice: out.notice };
}

function Thumb({ file }: { file: File }) {
  const url = useObjectUrl(file);
  const c = theme.colors;
  const box = { width: 64, height: 64, borderRadius: 8, border: `1px solid ${c.border}`, display: "block", boxSizing: "border-box" } as const;
  return url ? <img src={url} alt={file.name} style={{ ...box, objectFit: "cover" }} /> : <div style={{ ...box, background: c.card }} />;
}

// What stops this draft from leaving: too many items, or a file above the
// send's limit (the Hub's storage limit when it is larger than its own).
export function attachmentSendBlocker(cfg: HubConfig, files: File[], localNode = false): string | null {
  if (!files.length) return null;
  const snap = getHubStorageSnapshot();
  const hubMax = snap.loaded && snap.scopeKey === storageScopeKey(cfg) && snap.enabled ? snap.maxFileBytes : null;
  return sendBlocker(
    files.map((f, i) => asItem(f, String(i))),
    { limit: sendLimitBytes({ localNode, hubMaxFileBytes: hubMax }) },
  );
}

export function DraftTray({ files, onChange }: { files: File[]; onChange(next: File[]): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [editing, setEditing] = useState<File | null>(null);
  if (!files.length) return null;
  const dark = theme.themeMode() === "dark";
  const remove = (f: File) => onChange(files.filter((x) => x !== f));
  const close = { position: "absolute", top: -6, right: -6, width: 18, height: 18, borderRadius: 9, border: `1px solid ${c.border}`, background: c.card, color: c.textSecondary, fontSize: 11, lineHeight: "16px", padding: 0, cursor: "pointer" } as const;
  return (
    <div data-testid="chat-attachments" style={{ display: "flex", flexWrap: "wrap", gap: 8, alignItems: "flex-end" }}>
      {files.map((f, i) =>
        isDraftImage(f.name, f.type) ? (
          <div key={i + f.name} data-testid="chat-draft-image" data-name={f.name} style={{ position: "relative", width: 64, height: 64 }}>
            <Thumb file={f} />
            <button type="button" data-testid="chat-draft-edit" title={t("annotator.editImage")} onClick={() => setEditing(f)} style={{ position: "absolute", left: 3, bottom: 3, border: "none", borderRadius: 5, background: "rgba(17,24,39,0.72)", color: "#fff", fontSize: 10.5, padding: "1px 5px", cursor: "pointer" }}>
              {t("annotator.editShort")}
            </button>
            <button type="button" aria-label={t("chat.removeName", { name: f.name })} onClick={() => remove(f)} style={close}>
              ×
            </button>
          </div>
        ) : (
          <div key={i + f.name} data-testid="chat-draft-file" data-name={f.name} style={{ position: "relative", display: "flex", alignItems: "center", gap: 8, height: 40, padding: "0 10px 0 6px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, maxWidth: 220 }}>
            <span aria-hidden style={{ width: 26, height: 30, borderRadius: 5, background: fileBadgeFor(f.name, f.type, dark).color, color: "#fff", fontSize: 9, fontWeight: 700, display: "flex", alignItems: "center", justifyContent: "center", flex: "none" }}>
              {fileBadgeFor(f.name, f.type, dark).label}
            </span>
            <span style={{ fontSize: 12.5, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{f.name}</span>
            <button type="button" aria-label={t("chat.removeName", { name: f.name })} onClick={() => remove(f)} style={close}>
              ×
            </button>
          </div>
        ),
      )}
      {editing ? (
        <Suspense fallback={null}>
          <Annotator
            file={editing}
            onCancel={() => setEditing(null)}
            onDone={(next) => {
              const at = files.indexOf(editing);
              setEditing(null);
              if (at >= 0 && next) onChange(files.map((f, i) => (i === at ? next : f)));
            }}
          />
        </Suspense>
      ) : null}
    </div>
  );
}
