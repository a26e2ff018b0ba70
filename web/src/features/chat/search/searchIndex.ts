// A conversation's files, media and links, gathered from the loaded rows for
// the search view, and the filters over them. Pure: the view hands in the
// rows, the account and the clock.
import { extensionOf, fileTypeGroupFor, isImageByList, isVideoByList, SEARCH_IMAGE_EXTENSIONS, SEARCH_VIDEO_EXTENSIONS, type TypeGroup } from "../attachments/kinds";
import type { FileMetadata } from "../attachments/metadataRules";
import { extractSameOriginHubFileId } from "../attachments/refs";
import { rowAttachments, type RowSide, type ShownAttachment } from "../attachments/rowAttachments";
import { itemKey, parseHubTime, type ChatRow } from "../model/chatRow";

export const SEARCH_WEEK_MS = 604_800_000;
export const SEARCH_MONTH_MS = 2_592_000_000;

interface Found {
  // The row's key in the list, for "show in chat".
  rowKey: string;
  sender: string;
  side: RowSide;
  at: number;
}

export interface SearchFile extends Found {
  key: string;
  name: string;
  ext: string;
  group: TypeGroup;
  attachment: ShownAttachment;
}

export interface SearchMedia extends Found {
  key: string;
  name: string;
  kind: "image" | "video";
  attachment: ShownAttachment;
}

export interface SearchLink extends Found {
  key: string;
  url: string;
  title: string;
  domain: string;
}

export interface ChatSearchIndex {
  files: SearchFile[];
  media: SearchMedia[];
  links: SearchLink[];
}

export interface IndexInput {
  serverUrl: string;
  // The agent of the conversation: who answers.
  alias: string;
  userName: string;
  meta?: (fileId: string) => FileMetadata | null;
}

function dedupeKey(a: ShownAttachment): string {
  if (a.localOnly) return `local:${a.localNodeId ?? ""}:${a.localRelPath ?? ""}`;
  if (a.fileId) return `id:${a.fileId}`;
  if (a.uri) return `uri:${a.uri}`;
  return `name:${a.name}:${a.size ?? ""}`;
}

// ---- links -------------------------------------------------------------

// Characters that end a bare address: blanks, quotes, angle brackets and
// CJK punctuation (the ideographic block and the full-width forms).
const STOP = /[\s"'`<>\u3000-\u303f\uff01-\uff0f\uff1a-\uff20\uff3b-\uff40\uff5b-\uff65\u2018\u2019\u201c\u201d\u2026\u00b7]/u;
const TRAILING = /[.,;:!?*_~'"]$/u;

function trimAddress(raw: string): string {
  let url = raw;
  for (;;) {
    if (TRAILING.test(url)) {
      url = url.slice(0, -1);
      continue;
    }
    if (url.endsWith(")") && (url.match(/\(/g)?.length ?? 0) < (url.match(/\)/g)?.length ?? 0)) {
      url = url.slice(0, -1);
      continue;
    }
    return url;
  }
}

// The host as written, lower case and without a leading "www." (URL would
// give the punycode form of a non-ASCII host).
export function linkDomain(url: string): string {
  const rest = url.replace(/^https?:\/\//iu, "");
  const host = rest.split(/[/?#]/u)[0].replace(/^[^@]*@/u, "").replace(/:\d+$/u, "").toLowerCase();
  return host.startsWith("www.") ? host.slice(4) : host;
}

export function extractLinks(text: string, serverUrl: string): Array<{ url: string; title: string }> {
  const out: Array<{ url: string; title: string }> = [];
  const seen = new Set<string>();
  const add = (url: string, title: string) => {
    if (!/^https?:\/\/[^\s/?#]+/iu.test(url) || seen.has(url)) return;
    // The conversation's own files are attachments, not links.
    if (extractSameOriginHubFileId(url, serverUrl)) return;
    seen.add(url);
    out.push({ url, title });
  };
  let rest = text;
  for (const m of text.matchAll(/\[([^\]\n]*)\]\((https?:\/\/[^\s)]+(?:\([^\s)]*\)[^\s)]*)*)\)/giu)) {
    add(m[2], m[1].trim() || m[2]);
    rest = rest.replace(m[0], " ");
  }
  for (const m of rest.matchAll(/https?:\/\//giu)) {
    let end = m.index + m[0].length;
    while (end < rest.length && !STOP.test(rest[end])) end++;
    const url = trimAddress(rest.slice(m.index, end));
    add(url, url);
  }
  return out;
}

// ---- the index ---------------------------------------------------------

const sideText = (row: ChatRow, side: RowSide) => (side === "sent" ? (row.content ?? "") : row.result || row.reply || "");

export function extractChatSearchIndex(rows: readonly ChatRow[], input: IndexInput): ChatSearchIndex {
  const index: ChatSearchIndex = { files: [], media: [], links: [] };
  const seen = new Set<string>();
  const meta = input.meta ?? (() => null);
  rows.forEach((row, i) => {
    if (String(row.status ?? "").toLowerCase() === "recalled") return;
    const rowKey = itemKey(row, i);
    const sentAt = parseHubTime(row.created_at);
    const sides: Array<{ side: RowSide; sender: string; at: number }> = [
      { side: "sent", sender: row.from_name || input.userName, at: sentAt },
      { side: "reply", sender: row.to_name || input.alias, at: Number.isNaN(parseHubTime(row.updated_at)) ? sentAt : parseHubTime(row.updated_at) },
    ];
    for (const { side, sender, at } of sides) {
      const found: Found = { rowKey, sender, side, at };
      for (const a of rowAttachments(row, side, input.serverUrl, meta)) {
        const key = dedupeKey(a);
        if (seen.has(key)) continue;
        seen.add(key);
        const video = isVideoByList(SEARCH_VIDEO_EXTENSIONS, a.name, a.mime);
        if (video || isImageByList(SEARCH_IMAGE_EXTENSIONS, a.name, a.mime)) index.media.push({ ...found, key, name: a.name, kind: video ? "video" : "image", attachment: a });
        else index.files.push({ ...found, key, name: a.name, ext: extensionOf(a.name), group: fileTypeGroupFor(a.name, a.mime), attachment: a });
      }
      for (const link of extractLinks(sideText(row, side), input.serverUrl))
        index.links.push({ ...found, key: `${rowKey}|${side}|${link.url}`, url: link.url, title: link.title, domain: linkDomain(link.url) });
    }
  });
  return index;
}

// ---- filters -----------------------------------------------------------

export type SenderFilter = "all" | "me" | "other" | `sender:${string}`;
export type TimeFilter = "all" | "7d" | "30d";

export interface SearchFilters {
  sender: SenderFilter;
  time: TimeFilter;
  query: string;
  now: number;
  userName: string;
}

function passes(item: Found, f: SearchFilters, haystack: string): boolean {
  if (f.sender === "me" && item.sender !== f.userName) return false;
  if (f.sender === "other" && item.sender === f.userName) return false;
  if (f.sender.startsWith("sender:") && item.sender !== f.sender.slice(7)) return false;
  if (f.time !== "all") {
    const span = f.time === "7d" ? SEARCH_WEEK_MS : SEARCH_MONTH_MS;
    if (!(item.at >= f.now - span)) return false;
  }
  const words = f.query.toLowerCase().split(/\s+/u).filter(Boolean);
  const text = haystack.toLowerCase();
  return words.every((w) => text.includes(w));
}

export const filterChatSearchFiles = (files: readonly SearchFile[], f: SearchFilters & { group: TypeGroup | "all" }) =>
  files.filter((x) => (f.group === "all" || x.group === f.group) && passes(x, f, [x.name, x.ext, x.group].join(" ")));

export const filterChatSearchMedia = (media: readonly SearchMedia[], f: SearchFilters) => media.filter((x) => passes(x, f, [x.name, x.kind].join(" ")));

export const filterChatSearchLinks = (links: readonly SearchLink[], f: SearchFilters) => links.filter((x) => passes(x, f, [x.title, x.domain, x.url].join(" ")));

// Everyone who sent something in the index, for the sender filter.
export function searchSenders(index: ChatSearchIndex): string[] {
  return [...new Set([...index.files, ...index.media, ...index.links].map((x) => x.sender).filter(Boolean))].sort();
}

// ---- dates -------------------------------------------------------------

// By hand: the engines' short month names differ between ICU builds.
const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function formatSearchItemDate(at: number, now: number, language: "zh" | "en"): string {
  if (!Number.isFinite(at)) return "";
  const d = new Date(at);
  const sameYear = d.getFullYear() === new Date(now).getFullYear();
  const m = d.getMonth();
  const day = d.getDate();
  if (language === "en") return sameYear ? `${MONTHS[m]} ${day}` : `${MONTHS[m]} ${day}, ${d.getFullYear()}`;
  return sameYear ? `${m + 1}月${day}日` : `${d.getFullYear()}年${m + 1}月${day}日`;
}
