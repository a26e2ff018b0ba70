import { hubIso } from "#/hub/hubTime";

// One Hub task row as the conversation uses it, plus the local marks that
// never reach the Hub (underscore names).
export interface ChatRow {
  task_id?: string;
  message_id?: string;
  from_name?: string;
  to_name?: string;
  from_node_id?: string | null;
  to_node_id?: string | null;
  network_id?: string | null;
  content?: string;
  result?: string | null;
  reply?: string | null;
  status?: string;
  created_at?: string;
  updated_at?: string | null;
  meta_json?: string | null;
  meta?: Record<string, unknown> | null;
  in_reply_to?: string | null;
  thread_id?: string | null;
  turn_id?: string | null;
  stage?: string | null;
  detail?: string | null;
  step_count?: number | null;
  stage_updated_at?: string | null;
  _localId?: string;
  _pending?: boolean;
  _failed?: boolean;
  _failReason?: string;
  _retrying?: boolean;
  _imgs?: unknown[];
  _img?: unknown;
  _restoredNoImage?: boolean;
  _imagesLost?: boolean;
  _original?: boolean;
  _priority?: string;
  _confirmedTaskId?: string;
  _proactive?: boolean;
  _severity?: string;
  _taskNotice?: unknown;
  [field: string]: unknown;
}

export const CHAT_PAGE = 30;
export const HUB_MAX_LIMIT = 200;

export const msgKey = (row: ChatRow): string => row._localId || row.task_id || "";

export const itemKey = (row: ChatRow, index: number): string => row._localId || row.task_id || String(index);

export const isLocalRow = (row: ChatRow): boolean => Boolean(row._localId);

// Hub times without a zone are UTC; the engine would read them as local time.
// NaN for what is no time, so callers can sort it as the oldest.
export function parseHubTime(value: unknown): number {
  const iso = hubIso(value);
  return iso ? Date.parse(iso) : Number.NaN;
}

export const clampLimit = (n: number): number => Math.min(HUB_MAX_LIMIT, Math.max(1, Math.floor(n) || 1));
