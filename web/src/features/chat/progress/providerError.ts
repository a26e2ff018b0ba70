import type { ChatRow } from "../model/chatRow";

// Failed replies that are a model provider's refusal get a card that says
// which kind and where to fix it. The rules are data, walked in order; the
// first that matches names the kind.

export type ProviderErrorKind = "key_missing" | "quota_exceeded" | "auth_invalid" | "rate_limit" | "provider_unavailable";

const RULES: ReadonlyArray<readonly [ProviderErrorKind, readonly RegExp[]]> = [
  [
    "key_missing",
    [/provider_key_missing/, /api_key_missing/, /missing_secret_keys/, /missing api key/, /no api key/, /api key\s*(?:is\s*)?(?:required|missing|not set|not configured)/, /未配置\s*api key/, /缺少密钥/, /缺少可用密钥/, /缺少 api key/],
  ],
  [
    "quota_exceeded",
    [/insufficient_quota/, /quota[ _]exceeded/, /exceeded your current quota/, /billing_hard_limit_reached/, /insufficient_balance/, /credit balance is too low/, /out of credits/, /余额不足/, /额度用尽/, /额度已用尽/, /配额不足/],
  ],
  [
    "auth_invalid",
    [
      /invalid_api_key/,
      /incorrect api key/,
      /authentication_error/,
      /authentication failed/,
      /invalid x-api-key/,
      /api_key_invalid/,
      /api key\s*(?:is\s*)?(?:not valid|invalid|expired|revoked)/,
      /auth_fail/,
      /http 401/,
      /status(?: code)?\s?[:=]?\s?401/,
      /401 unauthorized/,
    ],
  ],
  ["rate_limit", [/rate_limit_exceeded/, /rate_limit/, /too many requests/, /http 429/, /status\s?[:=]?\s?429/, /429 too many requests/, /触发限流/, /请求过于频繁/]],
  ["provider_unavailable", [/hub_provider_disabled/, /provider_disabled/, /endpoint_not_found/, /model_not_found/, /no provider configured/, /unsupported provider/]],
];

// A 403 is a provider's refusal only when it names what was refused soon after.
const FORBIDDEN = /http 403|status\s?[:=]?\s?403|403 forbidden/g;
const FORBIDDEN_SUBJECT = /api key|auth|token|provider|credential|model|permission/;
const FORBIDDEN_REACH = 120;

function forbiddenWithSubject(lower: string): boolean {
  for (const m of lower.matchAll(FORBIDDEN)) {
    const end = (m.index ?? 0) + m[0].length;
    if (FORBIDDEN_SUBJECT.test(lower.slice(end, end + FORBIDDEN_REACH))) return true;
  }
  return false;
}

export function classifyChatProviderError(text: string): ProviderErrorKind | null {
  const lower = text.toLowerCase();
  for (const [kind, patterns] of RULES) {
    if (patterns.some((p) => p.test(lower))) return kind;
    if (kind === "auth_invalid" && forbiddenWithSubject(lower)) return kind;
  }
  return null;
}

const ERROR_REPORT_START =
  /^\s*(?:\[(?:error|agent-node|provider|opencode|codex|claude)[^\]\n]*\]|(?:api ?error|apierror|authenticationerror|ratelimiterror|permissiondeniederror|provider ?error|error|request failed|llm error|upstream error|http 401|http 403|http 429|任务失败|执行失败|调用失败|模型调用失败|鉴权失败|节点错误)\s*[:：\-—])/i;
const RUNTIME_PREFIX = /^\s*(?:opencode 错误：|opencode-v2 错误：|grok 错误：)/i;
const CALL_FAILED = /^\s*(?:模型)?调用失败[（(].*[）)]\s*$/;
const PARTIAL_OUTPUT = "失败前已产出的部分文本：";
const MAX_REPORT_CHARS = 600;
const FENCE = "```";

const startsLikeReport = (text: string): boolean => ERROR_REPORT_START.test(text);

// The line before the partial output a failed turn kept, when it is an error line.
function replyHeader(text: string, failed: boolean): string | null {
  const at = text.indexOf("\n" + PARTIAL_OUTPUT);
  if (at < 0) return null;
  const head = text.slice(0, at).trim();
  if (!head || head.includes("\n") || head.length > MAX_REPORT_CHARS || head.includes(FENCE)) return null;
  if (CALL_FAILED.test(head)) return head;
  if (failed && startsLikeReport(head.replace(RUNTIME_PREFIX, ""))) return head;
  return null;
}

export interface ProviderErrorCard {
  kind: ProviderErrorKind;
  titleKey: string;
  hintKey: string;
  text: string;
}

const GROK_SUBSCRIPTION = /grok/i;
const GROK_PLACE = /subscription|订阅|grok\.com|x\.ai/i;

function cardOf(kind: ProviderErrorKind, text: string): ProviderErrorCard {
  const grok = kind === "quota_exceeded" && GROK_SUBSCRIPTION.test(text) && GROK_PLACE.test(text);
  return { kind, titleKey: `chat.providerError.${grok ? "grokQuota" : kind}.title`, hintKey: `chat.providerError.${kind}.hint`, text };
}

export function isFailedChatItem(row: ChatRow): boolean {
  const s = typeof row.status === "string" ? row.status.toLowerCase() : "";
  return s === "failed" || s === "error" || Boolean(row._failed) || (Boolean(row._proactive) && String(row._severity ?? "").toLowerCase() === "error");
}

export function detectChatItemProviderError(row: ChatRow): ProviderErrorCard | null {
  const reply = typeof row.result === "string" && row.result ? row.result : typeof row.reply === "string" ? row.reply : "";
  if (isFailedChatItem(row)) {
    const header = reply ? (replyHeader(reply, true) ?? reply) : "";
    for (const text of [header, row.detail, row._uploadError]) {
      if (typeof text !== "string" || !text) continue;
      const kind = classifyChatProviderError(text);
      if (kind) return cardOf(kind, reply || text);
    }
    return null;
  }
  if (!reply || reply.length > MAX_REPORT_CHARS || reply.includes(FENCE)) {
    const header = reply ? replyHeader(reply, false) : null;
    const kind = header ? classifyChatProviderError(header) : null;
    return kind ? cardOf(kind, reply) : null;
  }
  if (!startsLikeReport(reply)) return null;
  const kind = classifyChatProviderError(replyHeader(reply, false) ?? reply);
  return kind ? cardOf(kind, reply) : null;
}
