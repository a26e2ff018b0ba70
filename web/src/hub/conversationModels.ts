// Pure rules that turn the Hub's people, direct threads and group rows into
// the rows of the conversation list, and group events into row updates.
import { registerTranslations, t } from "#/i18n/translate";
import type { DmMessage, DmThread, Person } from "./dm";
import type { ChatGroup, GroupMember, GroupThread } from "./groups";
import { hubMs } from "./hubTime";
import { localeOrder } from "./localeOrder";

export { groupErrorText } from "./groups";

registerTranslations({
  "groups.source.department": ["部门", "Department"],
  "groups.source.manual": ["手动", "Manual"],
  "groups.preview.attachments": ["[附件] {count}", "[Attachment] {count}"],
});

export const GROUP_MESSAGE_EVENT = "group_message";
export const GROUP_READ_EVENT = "group_read";
export const MEMBER_PRESENCE_EVENT = "member_presence";
export const PEOPLE_GROUP_KEY = "\u0000people";
const PREVIEW_MAX = 120;
const GROUP_NAME_MAX = 40;

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const textOrNull = (v: unknown): string | null => (typeof v === "string" && v !== "" ? v : null);
const numberOrNull = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);
const unreadOf = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? Math.max(0, Math.floor(v)) : 0);
const trimmed = (v: unknown) => (typeof v === "string" ? v.trim() : "");
const plainDesc = (a: string, b: string) => (a < b ? 1 : a > b ? -1 : 0);

export type TextMatcher = (text: string, query: string) => boolean;
const containsIgnoringCase: TextMatcher = (text, query) => text.toLowerCase().includes(query.toLowerCase());

// People

export const personName = (p: { display_name?: unknown; username?: unknown }): string =>
  trimmed(p.display_name) || (typeof p.username === "string" ? p.username : "");

export interface PersonRow {
  user_id: string;
  username: string;
  name: string;
  online?: boolean;
  last_seen_at?: string;
  unread: number;
  lastAt: number;
}

export function peopleRows(humans: readonly Person[], threads: readonly DmThread[], selfUserId?: string | null): PersonRow[] {
  const byPeer = new Map(threads.map((th) => [th.other_user_id, th]));
  const rows = humans
    .filter((p) => p.user_id !== selfUserId)
    .map((p): PersonRow => {
      const thread = byPeer.get(p.user_id);
      const row: PersonRow = {
        user_id: p.user_id,
        username: typeof p.username === "string" ? p.username : "",
        name: personName(p),
        unread: unreadOf(thread?.unread),
        lastAt: hubMs(thread?.last_at),
      };
      if (typeof p.online === "boolean") row.online = p.online;
      if (typeof p.last_seen_at === "string") row.last_seen_at = p.last_seen_at;
      return row;
    });
  return rows.sort(
    (a, b) => Number(b.unread > 0) - Number(a.unread > 0) || b.lastAt - a.lastAt || localeOrder.compare(a.name, b.name),
  );
}

export function applyPeopleDefaultFolded(foldedKeys: readonly string[], preference: string | null | undefined): string[] {
  const keys = [...new Set(foldedKeys.filter((k) => typeof k === "string" && k !== ""))];
  if (trimmed(preference) !== "1" && !keys.includes(PEOPLE_GROUP_KEY)) keys.push(PEOPLE_GROUP_KEY);
  return keys;
}

// A search shows every match, folded or not.
export function shownPeople(
  rows: readonly PersonRow[],
  query: string,
  foldedKeys: readonly string[],
  matches: TextMatcher = containsIgnoringCase,
): PersonRow[] {
  const q = query.trim();
  if (q !== "") return rows.filter((r) => matches(r.name, q) || matches(r.username, q));
  return foldedKeys.includes(PEOPLE_GROUP_KEY) ? [] : [...rows];
}

export const dmUnreadTotal = (threads: readonly DmThread[]) => threads.reduce((sum, th) => sum + unreadOf(th.unread), 0);

export function mergeDm(older: readonly DmMessage[], newer: readonly DmMessage[]): DmMessage[] {
  const byId = new Map<string, DmMessage>();
  for (const m of [...older, ...newer]) if (typeof m.message_id === "string" && m.message_id !== "") byId.set(m.message_id, m);
  return [...byId.values()].sort((a, b) => hubMs(b.created_at) - hubMs(a.created_at) || plainDesc(a.message_id, b.message_id));
}

export const unackedIncomingIds = (messages: readonly DmMessage[]) =>
  messages.filter((m) => m.direction === "in" && !m.acked && !m.pending).map((m) => m.message_id);

export interface DmAttachment {
  file_id: string;
  name?: string;
  mime?: string;
  size?: number;
}

export function dmAttachments(message: Pick<DmMessage, "meta_json">): DmAttachment[] {
  let meta: unknown;
  try {
    meta = typeof message.meta_json === "string" ? JSON.parse(message.meta_json) : null;
  } catch {
    return [];
  }
  const list = isRecord(meta) && Array.isArray(meta.attachments) ? meta.attachments : [];
  return list.flatMap((a): DmAttachment[] => {
    if (!isRecord(a) || typeof a.file_id !== "string" || a.file_id === "") return [];
    const out: DmAttachment = { file_id: a.file_id };
    if (typeof a.name === "string") out.name = a.name;
    if (typeof a.mime === "string") out.mime = a.mime;
    if (typeof a.size === "number") out.size = a.size;
    return [out];
  });
}

export const isImageAttachment = (a: { mime?: unknown; name?: unknown }) =>
  (typeof a.mime === "string" && a.mime.toLowerCase().startsWith("image/")) ||
  (typeof a.name === "string" && /\.(png|jpe?g|gif|webp|heic)$/i.test(a.name));

export type Presence =
  | { kind: "online" }
  | { kind: "offline" }
  | { kind: "justNow" }
  | { kind: "minutes" | "hours" | "days"; value: number }
  | { kind: "date"; text: string };

const MINUTE = 60000;

export function personPresence(person: { online?: unknown; last_seen_at?: unknown }, now: number): Presence | null {
  if (typeof person.online !== "boolean") return null;
  if (person.online) return { kind: "online" };
  const seen = hubMs(person.last_seen_at);
  if (seen === 0) return { kind: "offline" };
  const ago = now - seen;
  if (ago < MINUTE) return { kind: "justNow" };
  if (ago < 60 * MINUTE) return { kind: "minutes", value: Math.floor(ago / MINUTE) };
  if (ago < 24 * 60 * MINUTE) return { kind: "hours", value: Math.floor(ago / (60 * MINUTE)) };
  if (ago < 7 * 24 * 60 * MINUTE) return { kind: "days", value: Math.floor(ago / (24 * 60 * MINUTE)) };
  const d = new Date(seen);
  return { kind: "date", text: `${d.getMonth() + 1}-${String(d.getDate()).padStart(2, "0")}` };
}

export interface MemberPresence {
  user_id: string;
  online: boolean;
  last_seen_at: string | null;
}

// The user stream names the member whose presence changed `member_user_id`;
// the result carries it as the people rows' `user_id`.
export function parseMemberPresence(event: unknown): MemberPresence | null {
  if (!isRecord(event) || event.type !== MEMBER_PRESENCE_EVENT) return null;
  const userId = typeof event.member_user_id === "string" ? event.member_user_id.trim() : "";
  if (!userId || typeof event.online !== "boolean") return null;
  return { user_id: userId, online: event.online, last_seen_at: textOrNull(event.last_seen_at) };
}

export function applyMemberPresence<P extends Person>(humans: readonly P[], presence: MemberPresence): readonly P[] {
  let changed = false;
  const next = humans.map((p) => {
    if (p.user_id !== presence.user_id) return p;
    const seen = presence.last_seen_at ?? p.last_seen_at;
    if (p.online === presence.online && p.last_seen_at === seen) return p;
    changed = true;
    const updated: P = { ...p, online: presence.online };
    if (seen !== undefined) updated.last_seen_at = seen;
    return updated;
  });
  return changed ? next : humans;
}

// Groups

export interface GroupPreview {
  text: string;
  attachmentCount: number;
  senderId: string | null;
  senderName: string | null;
}

export interface GroupRow {
  group_id: string;
  name: string;
  department_id: string | null;
  unread: number;
  lastAt: number;
  preview: GroupPreview | null;
}

const shorten = (text: string, max: number) => {
  const points = [...text];
  return points.length > max ? points.slice(0, max).join("") : text;
};

export function previewOf(last: GroupThread["last_message"] | undefined): GroupPreview | null {
  if (!isRecord(last)) return null;
  const text = typeof last.text === "string" ? last.text : "";
  const attachmentCount = unreadOf(last.attachment_count);
  if (text === "" && attachmentCount === 0) return null;
  return {
    text: shorten(text, PREVIEW_MAX),
    attachmentCount,
    senderId: textOrNull(last.sender_user_id),
    senderName: trimmed(last.sender_name) || null,
  };
}

const byRecency = (a: GroupRow, b: GroupRow) =>
  b.lastAt - a.lastAt || localeOrder.compare(a.name, b.name) || (a.group_id < b.group_id ? -1 : a.group_id > b.group_id ? 1 : 0);

export function groupRows(threads: readonly GroupThread[]): GroupRow[] {
  return threads
    .map(
      (g): GroupRow => ({
        group_id: g.group_id,
        name: trimmed(g.name) || g.group_id,
        department_id: textOrNull(g.department_id),
        unread: unreadOf(g.unread),
        lastAt: hubMs(g.last_at) || hubMs(g.last_message?.at),
        preview: previewOf(g.last_message),
      }),
    )
    .sort(byRecency);
}

export interface SubtitleOptions {
  formatTime: (ms: number) => string;
  noMessages: string;
  selfUserId?: string | null;
}

export function groupSubtitle(row: GroupRow, { formatTime, noMessages, selfUserId }: SubtitleOptions): string {
  const p = row.preview;
  if (!p) return row.lastAt ? formatTime(row.lastAt) : noMessages;
  const body = p.text !== "" ? p.text : t("groups.preview.attachments", { count: p.attachmentCount });
  const own = p.senderId !== null && p.senderId === selfUserId;
  return p.senderName && !own ? `${p.senderName}: ${body}` : body;
}

export const conversationUnreadTotal = (people: readonly { unread: number }[], groups: readonly { unread: number }[]) =>
  [...people, ...groups].reduce((sum, r) => sum + unreadOf(r.unread), 0);

export function applyConversationTabToGroups(groups: readonly GroupRow[], tab: string, activeGroupId?: string | null): GroupRow[] {
  if (tab === "working" || tab === "local") return [];
  if (tab === "unread") return groups.filter((g) => g.unread > 0 || g.group_id === activeGroupId);
  return [...groups];
}

export function shownGroups(rows: readonly GroupRow[], query: string, matches: TextMatcher = containsIgnoringCase): GroupRow[] {
  const q = query.trim();
  return q === "" ? [...rows] : rows.filter((r) => matches(r.name, q));
}

export interface GroupMessageEvent {
  type: typeof GROUP_MESSAGE_EVENT;
  group_id: string;
  group_name: string | null;
  message_id: string;
  seq: number | null;
  from: string | null;
  from_user_id: string | null;
  created_at: string | null;
  unread: number | null;
  text: string;
  attachment_count: number;
}

export interface GroupReadEvent {
  type: typeof GROUP_READ_EVENT;
  group_id: string;
  last_read_seq: number | null;
  unread: number | null;
}

export type GroupEvent = GroupMessageEvent | GroupReadEvent;

export function parseGroupEvent(event: unknown): GroupEvent | null {
  if (!isRecord(event)) return null;
  const groupId = textOrNull(event.group_id);
  if (!groupId) return null;
  if (event.type === GROUP_MESSAGE_EVENT) {
    const messageId = textOrNull(event.message_id);
    if (!messageId) return null;
    const attachments = isRecord(event.meta) && Array.isArray(event.meta.attachments) ? event.meta.attachments : [];
    return {
      type: GROUP_MESSAGE_EVENT,
      group_id: groupId,
      group_name: textOrNull(event.group_name),
      message_id: messageId,
      seq: numberOrNull(event.seq),
      from: textOrNull(event.from),
      from_user_id: textOrNull(event.from_user_id),
      created_at: textOrNull(event.created_at),
      unread: numberOrNull(event.unread),
      text: typeof event.message === "string" ? event.message : "",
      attachment_count: attachments.length,
    };
  }
  if (event.type === GROUP_READ_EVENT) {
    return {
      type: GROUP_READ_EVENT,
      group_id: groupId,
      last_read_seq: numberOrNull(event.last_read_seq),
      unread: numberOrNull(event.unread),
    };
  }
  return null;
}

const samePreview = (a: GroupPreview | null, b: GroupPreview | null) =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.text === b.text &&
    a.attachmentCount === b.attachmentCount &&
    a.senderId === b.senderId &&
    a.senderName === b.senderName);

const sameRow = (a: GroupRow, b: GroupRow) =>
  a.name === b.name && a.unread === b.unread && a.lastAt === b.lastAt && samePreview(a.preview, b.preview);

// null: a message for a group the list does not know yet (reload the list).
export function applyGroupEvent(rows: readonly GroupRow[], event: GroupEvent): readonly GroupRow[] | null {
  const index = rows.findIndex((r) => r.group_id === event.group_id);
  if (index < 0) return event.type === GROUP_MESSAGE_EVENT ? null : rows;
  const row = rows[index];
  let next: GroupRow;
  if (event.type === GROUP_READ_EVENT) {
    next = event.unread === null ? row : { ...row, unread: unreadOf(event.unread) };
  } else {
    const previous = row.preview;
    // The list's name for a sender may be fuller than the one an event
    // carries: for the same sender it stays.
    const sameSender = previous !== null && event.from_user_id !== null && previous.senderId === event.from_user_id;
    const kept = sameSender ? previous.senderName : null;
    const preview = previewOf({
      text: event.text,
      attachment_count: event.attachment_count,
      sender_user_id: event.from_user_id ?? undefined,
      sender_name: kept ?? event.from ?? undefined,
    });
    next = {
      ...row,
      name: trimmed(event.group_name) || row.name,
      unread: event.unread === null ? row.unread : unreadOf(event.unread),
      lastAt: Math.max(row.lastAt, hubMs(event.created_at)),
      preview,
    };
  }
  if (sameRow(row, next)) return rows;
  const out = [...rows];
  out[index] = next;
  return event.type === GROUP_MESSAGE_EVENT ? out.sort(byRecency) : out;
}

export function maxSeq(messages: readonly { seq?: unknown }[]): number | null {
  let max: number | null = null;
  for (const m of messages) if (typeof m.seq === "number" && Number.isFinite(m.seq) && (max === null || m.seq > max)) max = m.seq;
  return max;
}

export function readTarget(messages: readonly { seq?: unknown }[], lastReadSeq: number | null | undefined): number | null {
  const top = maxSeq(messages);
  if (top === null) return null;
  return typeof lastReadSeq === "number" && top <= lastReadSeq ? null : top;
}

export interface GroupMessageLike {
  sender_user_id?: unknown;
  from_session?: unknown;
}

export function senderOf(message: GroupMessageLike, members: readonly GroupMember[]): { username: string; name: string } {
  const userId = textOrNull(message.sender_user_id);
  const session = textOrNull(message.from_session);
  const member =
    (userId ? members.find((m) => m.user_id === userId) : undefined) ??
    (session ? members.find((m) => m.username === session) : undefined);
  const username = textOrNull(member?.username) ?? session ?? userId ?? "?";
  return { username, name: trimmed(member?.display_name) || username };
}

// Rights

export const canManageDeptGroup = (managedDepartments: ReadonlySet<string> | null | undefined, departmentId: string | null | undefined) =>
  !managedDepartments || (typeof departmentId === "string" && managedDepartments.has(departmentId));

export function canManageGroup(
  group: Pick<ChatGroup, "viewer_can" | "department_id">,
  managedDepartments?: ReadonlySet<string> | null,
  departmentId?: string | null,
): boolean {
  const manage = group.viewer_can?.manage;
  if (typeof manage === "boolean") return manage;
  return canManageDeptGroup(managedDepartments, departmentId ?? group.department_id);
}

export const canPostInGroup = (group: Pick<ChatGroup, "viewer_can">) => group.viewer_can?.post !== false;

export type MemberSource = "department" | "manual";
export const memberSource = (member: { source?: unknown }): MemberSource => (member.source === "department" ? "department" : "manual");
export const memberSourceLabel = (source: MemberSource) => t(`groups.source.${source}`);

// A department member follows its department; in a department's own group
// they leave only when their department changes.
export const canRemoveMember = (member: { source?: unknown }, group: Pick<ChatGroup, "department_id">) =>
  memberSource(member) === "manual" || !textOrNull(group.department_id);

export interface GroupMemberRow {
  user_id: string;
  username: string;
  name: string;
  source: MemberSource;
  sourceLabel: string;
  removable: boolean;
}

export function groupMemberRows(
  members: readonly GroupMember[],
  group: Pick<ChatGroup, "department_id">,
  people: readonly Person[],
): GroupMemberRow[] {
  const byId = new Map(people.map((p) => [p.user_id, p]));
  return members
    .map((m): GroupMemberRow => {
      const person = byId.get(m.user_id);
      const username = textOrNull(m.username) ?? textOrNull(person?.username) ?? "";
      const display = trimmed(m.display_name) || trimmed(person?.display_name);
      const source = memberSource(m);
      return {
        user_id: m.user_id,
        username,
        name: display || username,
        source,
        sourceLabel: memberSourceLabel(source),
        removable: canRemoveMember(m, group),
      };
    })
    .sort((a, b) => Number(b.source === "department") - Number(a.source === "department") || localeOrder.compare(a.name, b.name));
}

export function addableMembers<P extends Person>(people: readonly P[], members: readonly GroupMember[]): P[] {
  const inside = new Set(members.map((m) => m.user_id));
  return people.filter((p) => !inside.has(p.user_id));
}

export function validGroupName(name: string): boolean {
  const length = [...name.trim()].length;
  return length >= 1 && length <= GROUP_NAME_MAX;
}
