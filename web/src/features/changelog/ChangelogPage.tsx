// The changelog page of the about category: what this device knows at once,
// then what the release servers publish; searchable and copyable. Release
// notes are outside text and render as text nodes only.
import { useEffect, useMemo, useRef, useState } from "react";
import { endpoints } from "#/config/endpoints";
import { INTERFACE_VERSION } from "#/features/update/desktopUpdates";
import { appFetch } from "#/hub/http";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { pageStorage } from "#/platform/storage";
import { Modal } from "#/ui/Modal";
import { copyText } from "./copyText";
import type { ChangelogEntry } from "./entry";
import { CHANGELOG_FORMATS, formatChangelog, readChangelogFormat, releaseDateLabel, writeChangelogFormat, type ChangelogFormat } from "./format";
import { loadCachedChangelog, refreshChangelog } from "./refresh";
import { filterChangelog } from "./search";
import "./texts";

const STATUS_MS = 1600;

type CopyStatus = { ok: true; format: ChangelogFormat } | { ok: false } | null;

function useCopyStatus() {
  const [status, setStatus] = useState<CopyStatus>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  const show = (next: CopyStatus) => {
    if (timer.current) clearTimeout(timer.current);
    setStatus(next);
    // A failure stays until the next try: the user has to act on it.
    timer.current = next?.ok ? setTimeout(() => setStatus(null), STATUS_MS) : null;
  };
  return [status, show] as const;
}

export function ChangelogPage() {
  const { t } = useTranslation();
  const c = theme.colors;
  const store = pageStorage();
  const [entries, setEntries] = useState<ChangelogEntry[]>(() => loadCachedChangelog(store));
  const [refreshing, setRefreshing] = useState(true);
  const [online, setOnline] = useState(true);
  const [query, setQuery] = useState("");
  const [selecting, setSelecting] = useState(false);
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [previewOpen, setPreviewOpen] = useState(false);
  const [format, setFormat] = useState<ChangelogFormat>(() => readChangelogFormat(store));
  const [status, showStatus] = useCopyStatus();

  useEffect(() => {
    let live = true;
    const { mirrorBase, releaseApiUrl } = endpoints();
    void refreshChangelog({ fetch: (url, init) => appFetch(url, init), mirrorBase, releaseApiUrl, store, now: () => new Date() }).then((result) => {
      if (!live) return;
      if (result.entries.length) setEntries(result.entries);
      setOnline(result.online);
      setRefreshing(false);
    });
    return () => {
      live = false;
    };
  }, [store]);

  const shown = useMemo(() => filterChangelog(entries, query), [entries, query]);
  const chosen = entries.filter((e) => selected.has(e.version));
  const copy = (list: readonly ChangelogEntry[], layout: ChangelogFormat) => {
    // Started inside the click: the engine allows the clipboard only there.
    void copyText(formatChangelog(list, layout)).then((ok) => showStatus(ok ? { ok: true, format: layout } : { ok: false }));
  };
  const toggle = (version: string) =>
    setSelected((prev) => {
      const next = new Set(prev);
      if (next.has(version)) next.delete(version);
      else next.add(version);
      return next;
    });
  const chooseFormat = (next: ChangelogFormat) => {
    setFormat(next);
    writeChangelogFormat(next, store);
  };
  const statusText =
    status === null ? null : status.ok ? t("changelog.copied", { format: t(`changelog.format.${status.format}`) }) : t("changelog.copyFailed");

  const smallButton = (active = false) => ({
    border: `1px solid ${active ? c.accent : c.border}`,
    borderRadius: 8,
    background: active ? c.accent : "transparent",
    color: active ? c.card : c.text,
    padding: "5px 10px",
    fontSize: 12,
    fontFamily: "inherit",
    cursor: "pointer",
  });

  return (
    <div data-testid="changelog-page" style={{ display: "flex", flexDirection: "column", gap: 12, minWidth: 0, color: c.text, fontFamily: "inherit" }}>
      <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
        <input
          data-testid="changelog-search"
          type="search"
          value={query}
          placeholder={t("changelog.search")}
          aria-label={t("changelog.search")}
          onChange={(e) => setQuery(e.target.value)}
          style={{
            flex: 1,
            minWidth: 160,
            padding: "7px 10px",
            borderRadius: 8,
            border: `1px solid ${c.border}`,
            background: c.card,
            color: c.text,
            fontSize: 13,
            fontFamily: "inherit",
          }}
        />
        <button
          type="button"
          data-testid="changelog-select-mode"
          style={{ ...smallButton(selecting), fontSize: 13 }}
          onClick={() => {
            setSelecting((on) => !on);
            setSelected(new Set());
          }}
        >
          {selecting ? t("changelog.selectDone") : t("changelog.selectMode")}
        </button>
      </div>
      {selecting && (
        <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap", fontSize: 13 }}>
          <span data-testid="changelog-selected-count">{t("changelog.selected", { n: chosen.length })}</span>
          <button type="button" style={smallButton()} onClick={() => setSelected(new Set(shown.map((e) => e.version)))}>
            {t("changelog.selectAll")}
          </button>
          <button type="button" style={smallButton()} onClick={() => setSelected(new Set())}>
            {t("changelog.clear")}
          </button>
          <span style={{ flex: 1 }} />
          <button
            type="button"
            data-testid="changelog-copy-selected"
            disabled={chosen.length === 0}
            style={{ ...smallButton(true), opacity: chosen.length ? 1 : 0.5, cursor: chosen.length ? "pointer" : "default" }}
            onClick={() => setPreviewOpen(true)}
          >
            {t("changelog.copySelected", { n: chosen.length })}
          </button>
        </div>
      )}
      {!online && (
        <div
          data-testid="changelog-offline"
          role="status"
          style={{ fontSize: 12, color: c.textSecondary, padding: "8px 10px", borderRadius: 8, border: `1px dashed ${c.border}` }}
        >
          {t("changelog.offline")}
        </div>
      )}
      {refreshing && entries.length === 0 && <div style={{ fontSize: 13, color: c.textSecondary }}>{t("changelog.loading")}</div>}
      {statusText && !previewOpen && (
        <div data-testid="changelog-copy-status" role="status" style={{ fontSize: 12, color: status?.ok ? c.accent : c.failed }}>
          {statusText}
        </div>
      )}
      {shown.length === 0 && entries.length > 0 && (
        <div data-testid="changelog-no-match" style={{ fontSize: 13, color: c.textSecondary, padding: "16px 0", textAlign: "center" }}>
          {t("changelog.noMatch")}
        </div>
      )}
      <div style={{ display: "flex", flexDirection: "column", gap: 10 }}>
        {shown.map((entry) => (
          <EntryCard
            key={entry.version}
            entry={entry}
            current={entry.version === INTERFACE_VERSION}
            selecting={selecting}
            selected={selected.has(entry.version)}
            onToggle={() => toggle(entry.version)}
            onCopy={() => copy([entry], format)}
          />
        ))}
      </div>
      {previewOpen && (
        <CopyPreview
          entries={chosen}
          format={format}
          onFormat={chooseFormat}
          statusText={statusText}
          statusOk={status?.ok ?? false}
          onCopy={() => copy(chosen, format)}
          onClose={() => setPreviewOpen(false)}
        />
      )}
    </div>
  );
}

interface EntryCardProps {
  entry: ChangelogEntry;
  current: boolean;
  selecting: boolean;
  selected: boolean;
  onToggle(): void;
  onCopy(): void;
}

function EntryCard({ entry, current, selecting, selected, onToggle, onCopy }: EntryCardProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const date = releaseDateLabel(entry.date);
  return (
    <section
      data-testid={`changelog-entry-${entry.version}`}
      style={{ padding: "12px 14px", borderRadius: 12, background: c.card, border: `1px solid ${selected ? c.accent : c.border}` }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        {selecting && (
          <input
            type="checkbox"
            data-testid={`changelog-select-${entry.version}`}
            checked={selected}
            onChange={onToggle}
            aria-label={`v${entry.version}`}
          />
        )}
        <span style={{ fontSize: 15, fontWeight: 650 }}>v{entry.version}</span>
        {current && (
          <span
            data-testid="changelog-current"
            style={{ fontSize: 11, padding: "1px 6px", borderRadius: 6, color: c.accent, border: `1px solid ${c.accent}` }}
          >
            {t("changelog.current")}
          </span>
        )}
        {date && <span style={{ fontSize: 12, color: c.textSecondary }}>{date}</span>}
        <span style={{ flex: 1 }} />
        {!selecting && (
          <button
            type="button"
            data-testid={`changelog-copy-${entry.version}`}
            onClick={onCopy}
            style={{ border: "none", background: "transparent", color: c.accent, fontSize: 12, cursor: "pointer", padding: 2 }}
          >
            {t("changelog.copyOne", { v: entry.version })}
          </button>
        )}
      </div>
      {entry.sections.map((section) => (
        <div key={section.kind} style={{ marginTop: 8 }}>
          <div style={{ fontSize: 12, color: c.textSecondary, marginBottom: 2 }}>{t(`update.section.${section.kind}`)}</div>
          <ul style={{ margin: 0, paddingLeft: 18, fontSize: 13, lineHeight: 1.6 }}>
            {section.items.map((item, i) => (
              <li key={i}>{item.text}</li>
            ))}
          </ul>
        </div>
      ))}
    </section>
  );
}

interface CopyPreviewProps {
  entries: readonly ChangelogEntry[];
  format: ChangelogFormat;
  onFormat(format: ChangelogFormat): void;
  statusText: string | null;
  statusOk: boolean;
  onCopy(): void;
  onClose(): void;
}

function CopyPreview({ entries, format, onFormat, statusText, statusOk, onCopy, onClose }: CopyPreviewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const text = formatChangelog(entries, format);
  return (
    <Modal label={t("changelog.preview")} onClose={onClose} width={560} testId="changelog-preview">
      <div style={{ fontSize: 16, fontWeight: 650 }}>{t("changelog.preview")}</div>
      <div style={{ fontSize: 12, color: c.textSecondary, marginTop: 4 }}>{t("changelog.previewHint")}</div>
      <div role="radiogroup" aria-label={t("changelog.format")} style={{ display: "flex", gap: 6, alignItems: "center", marginTop: 12, fontSize: 13 }}>
        <span style={{ color: c.textSecondary, marginRight: 4 }}>{t("changelog.format")}</span>
        {CHANGELOG_FORMATS.map((f) => (
          <button
            key={f}
            type="button"
            role="radio"
            aria-checked={f === format}
            data-testid={`changelog-format-${f}`}
            onClick={() => onFormat(f)}
            style={{
              border: `1px solid ${f === format ? c.accent : c.border}`,
              borderRadius: 8,
              background: f === format ? c.accent : "transparent",
              color: f === format ? c.card : c.text,
              padding: "4px 10px",
              fontSize: 12,
              cursor: "pointer",
            }}
          >
            {t(`changelog.format.${f}`)}
          </button>
        ))}
      </div>
      <textarea
        data-testid="changelog-preview-text"
        readOnly
        value={text}
        style={{
          display: "block",
          width: "100%",
          boxSizing: "border-box",
          height: 300,
          marginTop: 12,
          padding: 10,
          borderRadius: 8,
          border: `1px solid ${c.border}`,
          background: c.bg,
          color: c.text,
          fontSize: 13,
          lineHeight: 1.55,
          resize: "vertical",
          fontFamily: "inherit",
        }}
      />
      <div style={{ display: "flex", alignItems: "center", gap: 8, marginTop: 12 }}>
        <span data-testid="changelog-copy-status" role="status" style={{ flex: 1, fontSize: 12, color: statusOk ? c.accent : c.failed }}>
          {statusText ?? ""}
        </span>
        <button
          type="button"
          onClick={onClose}
          style={{ border: `1px solid ${c.border}`, borderRadius: 8, background: "transparent", color: c.text, padding: "7px 14px", fontSize: 13, cursor: "pointer" }}
        >
          {t("changelog.cancel")}
        </button>
        <button
          type="button"
          data-testid="changelog-preview-copy"
          onClick={onCopy}
          style={{ border: "none", borderRadius: 8, background: c.accent, color: c.card, padding: "7px 16px", fontSize: 13, fontWeight: 600, cursor: "pointer" }}
        >
          {t("changelog.copy")}
        </button>
      </div>
    </Modal>
  );
}
