// The conversation's search: messages (the find bar), files, media and
// links of the loaded rows, each with its filters, and "show in chat",
// which closes the view and brings the message into sight.
import { useEffect, useMemo, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { authorizedFileUrl } from "../attachments/hubFiles";
import { fileBadgeFor, formatFileSize, type TypeGroup } from "../attachments/kinds";
import { attachmentMetadata, useAttachmentMetadataVersion } from "../attachments/metadataCache";
import { FindBar } from "../interactions/FindBar";
import { openExternal } from "../markdown/openExternal";
import type { ChatRow } from "../model/chatRow";
import { extractChatSearchIndex, filterChatSearchFiles, filterChatSearchLinks, filterChatSearchMedia, formatSearchItemDate, searchSenders, type SearchMedia, type SenderFilter, type TimeFilter } from "./searchIndex";
import "../attachments/texts";
import "../texts/register";

export type SearchTab = "messages" | "files" | "media" | "links";
const TABS: SearchTab[] = ["messages", "files", "media", "links"];
const GROUPS: Array<TypeGroup | "all"> = ["all", "ppt", "doc", "pdf", "xls", "code"];
const FIND_HIGHLIGHT_MS = 1600;

export interface ChatSearchViewProps {
  cfg: HubConfig;
  alias: string;
  userName: string;
  rows: ChatRow[];
  hasOlder: boolean;
  loadingOlder: boolean;
  loadOlder(): void;
  onClose(): void;
  tab?: SearchTab;
}

function locate(rowKey: string) {
  const el = document.querySelector(`[data-testid="chat-row"][data-key="${CSS.escape(rowKey)}"]`);
  if (!(el instanceof HTMLElement)) return;
  el.scrollIntoView({ block: "center" });
  el.dataset.findHit = "1";
  setTimeout(() => delete el.dataset.findHit, FIND_HIGHLIGHT_MS);
}

function MediaThumb({ cfg, item }: { cfg: HubConfig; item: SearchMedia }) {
  const c = theme.colors;
  const [url, setUrl] = useState<string | null>(null);
  const uri = item.attachment.uri;
  const auth = item.attachment.needsAuth;
  useEffect(() => {
    if (item.kind !== "image" || !uri || !auth) return;
    let alive = true;
    authorizedFileUrl(cfg, uri).then(
      (u) => alive && setUrl(u),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, [cfg, uri, auth, item.kind]);
  const src = item.kind === "image" ? (auth ? url : (uri ?? null)) : null;
  return src ? (
    <img src={src} alt={item.name} style={{ width: "100%", height: "100%", objectFit: "cover", display: "block" }} />
  ) : (
    <div style={{ width: "100%", height: "100%", display: "flex", alignItems: "center", justifyContent: "center", background: `color-mix(in srgb, ${c.text} 8%, ${c.card})`, color: c.textSecondary, fontSize: 12 }}>{item.kind === "video" ? "▶" : ""}</div>
  );
}

export function ChatSearchView({ cfg, alias, userName, rows, hasOlder, loadingOlder, loadOlder, onClose, tab: startTab = "files" }: ChatSearchViewProps) {
  const { t, language } = useTranslation();
  const c = theme.colors;
  const dark = theme.themeMode() === "dark";
  const metaVersion = useAttachmentMetadataVersion();
  const [tab, setTab] = useState<SearchTab>(startTab);
  const [query, setQuery] = useState("");
  const [group, setGroup] = useState<TypeGroup | "all">("all");
  const [sender, setSender] = useState<SenderFilter>("all");
  const [time, setTime] = useState<TimeFilter>("all");
  const [now] = useState(() => Date.now());

  const index = useMemo(
    () => extractChatSearchIndex(rows, { serverUrl: cfg.serverUrl, alias, userName, meta: (id) => attachmentMetadata.get(cfg, id) }),
    // The metadata version re-reads names the Hub answered since.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [rows, cfg, alias, userName, metaVersion],
  );
  const senders = useMemo(() => searchSenders(index), [index]);
  const filters = { sender, time, query, now, userName };
  const filtered = tab === "files" || tab === "media" || tab === "links";
  const files = tab === "files" ? filterChatSearchFiles(index.files, { ...filters, group }) : [];
  const media = tab === "media" ? filterChatSearchMedia(index.media, filters) : [];
  const links = tab === "links" ? filterChatSearchLinks(index.links, filters) : [];
  const total = tab === "files" ? index.files.length : tab === "media" ? index.media.length : index.links.length;
  const shown = tab === "files" ? files.length : tab === "media" ? media.length : links.length;
  const narrowed = query.trim() !== "" || group !== "all" || sender !== "all" || time !== "all";
  const reset = () => {
    setQuery("");
    setGroup("all");
    setSender("all");
    setTime("all");
  };
  const show = (rowKey: string) => {
    onClose();
    // After the view is gone, so the list has its full height again.
    requestAnimationFrame(() => locate(rowKey));
  };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && onClose();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  const date = (at: number) => formatSearchItemDate(at, now, language === "en" ? "en" : "zh");

  const select = { border: `1px solid ${c.border}`, background: c.card, color: c.text, borderRadius: 6, padding: "3px 6px", fontSize: 12, fontFamily: UI_FONT_FAMILY, minWidth: 0 } as const;
  const link = { border: "none", background: "transparent", color: c.accent, padding: 0, fontSize: 12, fontWeight: 600, cursor: "pointer", fontFamily: UI_FONT_FAMILY, flex: "none" } as const;
  const sub = { fontSize: 11.5, color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" } as const;
  const emptyKey = `chat.search.empty.${tab}${narrowed && total > 0 ? "Filtered" : ""}`;

  return (
    <div data-testid="chat-search-backdrop" onClick={(e) => e.target === e.currentTarget && onClose()} style={{ position: "absolute", inset: 0, zIndex: 20, background: dark ? "rgba(0,0,0,0.36)" : "rgba(15,23,42,0.16)" }}>
    <div role="dialog" aria-label={t("chat.info.search")} data-testid="chat-search" data-tab={tab} style={{ position: "absolute", top: 0, right: 0, bottom: 0, width: 380, maxWidth: "100%", display: "flex", flexDirection: "column", background: c.bg, borderLeft: `1px solid ${c.border}`, boxShadow: "-8px 0 24px rgba(15,23,42,0.12)", fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "12px 14px", borderBottom: `1px solid ${c.border}` }}>
        <strong style={{ fontSize: 14, flex: 1 }}>{t("chat.info.search")}</strong>
        <button type="button" data-testid="chat-search-close" aria-label={t("chat.search.clear")} onClick={onClose} style={{ border: "none", background: "transparent", color: c.textSecondary, fontSize: 16, cursor: "pointer", lineHeight: 1 }}>
          ×
        </button>
      </div>
      <div role="tablist" style={{ display: "flex", gap: 4, padding: "8px 14px 0", borderBottom: `1px solid ${c.border}` }}>
        {TABS.map((x) => (
          <button
            key={x}
            type="button"
            role="tab"
            aria-selected={tab === x}
            data-testid={`chat-search-tab-${x}`}
            onClick={() => setTab(x)}
            style={{ border: "none", borderBottom: `2px solid ${tab === x ? c.accent : "transparent"}`, background: "transparent", color: tab === x ? c.text : c.textSecondary, fontWeight: tab === x ? 600 : 500, fontSize: 13, padding: "6px 8px", cursor: "pointer", fontFamily: UI_FONT_FAMILY }}
          >
            {t(`chat.search.tab.${x}`)}
          </button>
        ))}
      </div>
      {tab === "messages" ? <FindBar rows={rows} alias={alias} userName={userName} hasOlder={hasOlder} loadingOlder={loadingOlder} loadOlder={loadOlder} onClose={onClose} /> : null}
      {filtered ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 8, padding: "10px 14px", borderBottom: `1px solid ${c.border}` }}>
          <div style={{ display: "flex", gap: 6 }}>
            <input
              data-testid="chat-search-input"
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              placeholder={t(`chat.search.placeholder.${tab}`)}
              style={{ flex: 1, minWidth: 0, border: `1px solid ${c.border}`, background: c.card, color: c.text, borderRadius: 7, padding: "5px 8px", fontSize: 13, fontFamily: UI_FONT_FAMILY }}
            />
            {query ? (
              <button type="button" onClick={() => setQuery("")} style={{ ...link, color: c.textSecondary, fontWeight: 500 }}>
                {t("chat.search.clear")}
              </button>
            ) : null}
          </div>
          <div style={{ display: "flex", gap: 6, flexWrap: "wrap", alignItems: "center" }}>
            {tab === "files" ? (
              <select data-testid="chat-search-type" aria-label={t("chat.search.filter.type")} value={group} onChange={(e) => setGroup(e.target.value as TypeGroup | "all")} style={select}>
                {GROUPS.map((g) => (
                  <option key={g} value={g}>
                    {t(`chat.search.fileType.${g}`)}
                  </option>
                ))}
              </select>
            ) : null}
            <select data-testid="chat-search-sender" aria-label={t("chat.search.filter.sender")} value={sender} onChange={(e) => setSender(e.target.value as SenderFilter)} style={select}>
              <option value="all">{t("chat.search.sender.all")}</option>
              <option value="me">{t("chat.search.sender.me")}</option>
              <option value="other">{t("chat.search.sender.other")}</option>
              {senders.map((s) => (
                <option key={s} value={`sender:${s}`}>
                  {s}
                </option>
              ))}
            </select>
            <select data-testid="chat-search-time" aria-label={t("chat.search.filter.time")} value={time} onChange={(e) => setTime(e.target.value as TimeFilter)} style={select}>
              <option value="all">{t("chat.search.time.all")}</option>
              <option value="7d">{t("chat.search.time.7d")}</option>
              <option value="30d">{t("chat.search.time.30d")}</option>
            </select>
            {narrowed ? (
              <button type="button" data-testid="chat-search-reset" onClick={reset} style={{ ...link, color: c.textSecondary, fontWeight: 500 }}>
                {t("chat.search.filter.reset")}
              </button>
            ) : null}
          </div>
        </div>
      ) : null}
      {filtered ? (
        <div data-testid="chat-search-results" style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "6px 0" }}>
          {shown === 0 ? <div data-testid="chat-search-empty" style={{ padding: "28px 14px", textAlign: "center", fontSize: 13, color: c.textMuted }}>{t(emptyKey)}</div> : null}
          {files.map((f) => {
            const badge = fileBadgeFor(f.name, f.attachment.mime, dark);
            return (
              <div key={f.key} data-testid="chat-search-file" data-name={f.name} style={{ display: "flex", alignItems: "center", gap: 10, padding: "8px 14px" }}>
                <span aria-hidden style={{ width: 30, height: 36, borderRadius: 6, background: badge.color, color: "#fff", fontSize: badge.label.length > 2 ? 9.5 : 12, fontWeight: 700, display: "flex", alignItems: "flex-end", justifyContent: "center", paddingBottom: 5, boxSizing: "border-box", flex: "none" }}>
                  {badge.label}
                </span>
                <div style={{ flex: 1, minWidth: 0 }}>
                  <div title={f.name} style={{ fontSize: 13, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                    {f.name}
                  </div>
                  <div data-testid="chat-search-sub" style={sub}>
                    {[f.sender, date(f.at), formatFileSize(f.attachment.size)].filter(Boolean).join(" · ")}
                  </div>
                </div>
                <button type="button" data-testid="chat-search-locate" onClick={() => show(f.rowKey)} style={link}>
                  {t("chat.locateChat")}
                </button>
              </div>
            );
          })}
          {media.length ? (
            <div style={{ display: "grid", gridTemplateColumns: "repeat(3, 1fr)", gap: 6, padding: "4px 14px" }}>
              {media.map((m) => (
                <button key={m.key} type="button" data-testid="chat-search-media" data-name={m.name} title={`${m.name} · ${date(m.at)}`} aria-label={`${t("chat.locateChat")} · ${m.name}`} onClick={() => show(m.rowKey)} style={{ position: "relative", aspectRatio: "1 / 1", padding: 0, border: `1px solid ${c.border}`, borderRadius: 8, overflow: "hidden", background: c.card, cursor: "pointer" }}>
                  <MediaThumb cfg={cfg} item={m} />
                  {m.kind === "video" ? (
                    <span style={{ position: "absolute", left: 4, bottom: 4, fontSize: 10.5, color: "#fff", background: "rgba(17,24,39,0.7)", borderRadius: 4, padding: "0 4px" }}>{t("chat.search.videoTag")}</span>
                  ) : null}
                </button>
              ))}
            </div>
          ) : null}
          {links.map((l) => (
            <div key={l.key} data-testid="chat-search-link" style={{ display: "flex", alignItems: "center", gap: 10, padding: "8px 14px" }}>
              <div style={{ flex: 1, minWidth: 0 }}>
                <div title={l.title} style={{ fontSize: 13, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
                  {l.title}
                </div>
                <div data-testid="chat-search-sub" style={sub}>
                  {[l.domain, l.sender, date(l.at)].filter(Boolean).join(" · ")}
                </div>
              </div>
              <button type="button" onClick={() => void openExternal(l.url)} style={{ ...link, color: c.textSecondary, fontWeight: 500 }}>
                {t("chat.search.openLink")}
              </button>
              <button type="button" data-testid="chat-search-locate" onClick={() => show(l.rowKey)} style={link}>
                {t("chat.locateChat")}
              </button>
            </div>
          ))}
          {hasOlder ? (
            <div style={{ padding: "10px 14px", textAlign: "center" }}>
              <button type="button" data-testid="chat-search-older" disabled={loadingOlder} onClick={loadOlder} style={{ ...link, color: loadingOlder ? c.textMuted : c.accent }}>
                {t(loadingOlder ? "chat.search.loadingOlder" : "chat.search.loadOlder")}
              </button>
            </div>
          ) : null}
        </div>
      ) : null}
    </div>
    </div>
  );
}

export default ChatSearchView;
