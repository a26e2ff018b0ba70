// What a voice call makes of a recognised phrase, which dictated requests may
// be confirmed by voice alone, and the short spoken form of a reply.

export type CallCommand = "hangUp" | "quiet" | "interrupt" | "replay" | "status" | "cancel" | "confirm" | "stopTask" | "keepGoing" | "text";

// Lower case, blanks and the sentence punctuation removed.
export const normalizePhrase = (text: string) => text.toLowerCase().replace(/[\s，。.!！?？]/g, "");

const phrases: Array<[Exclude<CallCommand, "text" | "keepGoing">, string[]]> = [
  ["hangUp", ["挂断", "挂电话", "结束通话", "挂了吧", "hangup", "endcall"]],
  ["quiet", ["别说了", "先别说了", "别说了查完发聊天", "先别说了查完发聊天", "停止播报", "关闭播报", "只发聊天", "静音播报", "stopspeaking", "silentmode", "mutereplies"]],
  ["interrupt", ["停", "停一下", "等一下", "打住", "打断", "打断播报", "暂停播报", "cutaudio", "pause", "stop"]],
  ["replay", ["重说", "重听", "再说一遍", "继续讲", "继续说", "继续播报", "重复一遍", "replay", "repeat", "saythatagain", "resume"]],
  ["status", ["进度", "查进度", "汇报进度", "现在进度", "做到哪了", "做到哪了呢", "怎么样了", "status", "progress", "anyupdates"]],
  ["cancel", ["不用发", "取消", "取消发送", "取消草稿", "不要发", "别发", "丢弃", "重来", "discard", "cancel", "cancelsend", "don'tsend", "dontsend"]],
  ["confirm", ["确认发送", "确认发出", "confirmsend"]],
  ["stopTask", ["停止任务", "停止执行", "停掉任务", "取消任务", "stoptask", "canceltask"]],
];
const lookup = new Map<string, CallCommand>(phrases.flatMap(([cmd, list]) => list.map((p) => [p, cmd] as const)));
const keepGoing = new Set(["继续执行", "继续工作", "不要停", "别停", "keepgoing", "keepworking"]);

export function callCommand(text: string, duringStop: boolean): CallCommand {
  const key = normalizePhrase(text);
  if (duringStop && keepGoing.has(key)) return "keepGoing";
  return lookup.get(key) ?? "text";
}

export const VOICE_CONFIRM_MAX_CHARS = 240;
const polite = /^(请|帮我|麻烦|能否|你|能不能|只|please\s+|can\s+you\s+)+/i;
const readingVerb = /^(看|查|读|列出|总结|解释|分析|检查|review\b|read\b|inspect\b|show\b|check\b|list\b|explain\b)/i;
// Change, payment, deployment, secrets and shell separators.
const dangerous =
  /(改|删|删除|修改|写入|提交|推送|合并|重启|关闭|安装|卸载|运行|执行|发布|上线|部署|回滚|付款|支付|转账|充值|购买|退款|密钥|密码|口令|令牌|token|secret|password|api\s*key|credential|deploy|release|publish|rollback|pay|payment|purchase|refund|transfer|delete|remove|drop|write|edit|change|modify|push|merge|commit|install|restart|kill|rm\b|sudo|&&|\|\||;|\||`|\$\(|>)/i;

export function voiceConfirmationAllowed(text: string): boolean {
  const trimmed = text.trim();
  if (!trimmed || [...trimmed].length > VOICE_CONFIRM_MAX_CHARS) return false;
  const rest = trimmed.replace(polite, "").trimStart();
  if (!readingVerb.test(rest)) return false;
  return !dangerous.test(trimmed);
}

export type CallDelivery = "submitted" | "queued" | "working" | "reply" | "ended";

export function callDelivery(row: { status?: string; consumed?: boolean; finished?: boolean; result?: string | null }): CallDelivery {
  const status = (row.status ?? "").toLowerCase();
  const finished = row.finished || ["completed", "done", "failed", "cancelled", "canceled", "ended", "error"].includes(status);
  if (finished) return status !== "failed" && status !== "error" && status !== "cancelled" && status !== "canceled" && (row.result ?? "").trim() ? "reply" : "ended";
  if (row.consumed || status === "running" || status === "working") return "working";
  if (status === "queued") return "queued";
  return "submitted";
}

export const SPOKEN_MAX_SENTENCES = 3;
export const SPOKEN_MAX_CHARS = 200;

const pointerPhrases = new Set(["请", "详情", "更多", "查看", "详见", "见下", "如下", "see", "check", "link", "more", "details"]);

function cleanLine(line: string): string {
  return line
    .replace(/^\s{0,3}(>\s*)+/, "")
    .replace(/^\s*([-*+]|\d+[.)])\s+/, "")
    .replace(/!?\[([^\]]*)\]\([^)]*\)/g, "$1")
    .replace(/`([^`]*)`/g, (_w, code: string) => (/[/\\:]|^--?\w|\.\w+$/.test(code) ? "" : code))
    .replace(/\bhttps?:\/\/\S+/gi, "")
    .replace(/(^|\s)(\/[\w.-]+){2,}\/?/g, "$1")
    .replace(/(^|\s)[A-Za-z]:\\\S*/g, "$1")
    .replace(/(\*\*|__|\*|_|~~)(?=\S)([^*_~]+?)\1/g, "$2")
    .replace(/\s{2,}/g, " ")
    .trim();
}

function skipSentence(s: string): boolean {
  const bare = s.replace(/[。！？!?.,，;；:：\s]+$/u, "").trim();
  if ([...bare].length < 2) return true;
  if (pointerPhrases.has(bare.toLowerCase())) return true;
  if (/确认发送/.test(bare)) return true;
  if (/(?<!\d)\d{15,19}(?!\d)/.test(bare)) return true;
  if (/(sk-|ghp_|xox[bp]-|AKIA)[A-Za-z0-9_-]{6,}|[A-Za-z0-9+/_-]{24,}/.test(bare)) return true;
  return false;
}

function splitSentences(text: string): string[] {
  const out: string[] = [];
  let current = "";
  const chars = [...text];
  for (let i = 0; i < chars.length; i += 1) {
    const c = chars[i];
    current += c;
    const next = chars[i + 1];
    const end = "。！？!?".includes(c) || (c === "." && (next === undefined || /\s/.test(next)) && !(/\d/.test(chars[i - 1] ?? "") && /\d/.test(next ?? "")));
    if (end) {
      out.push(current.trim());
      current = "";
    }
  }
  if (current.trim()) out.push(current.trim());
  return out.filter(Boolean);
}

export function spokenSummary(text: string): string {
  const source = text.trim();
  if (!source || /^[[【][^\]】]{1,40}[\]】]/.test(source)) return "";
  const withoutCode = source.replace(/```[\s\S]*?(```|$)/g, "\n");
  const lines = withoutCode
    .split(/\r?\n/)
    .filter((l) => !/^\s*#{1,6}\s/.test(l) && !/^\s*\|?\s*:?-{2,}:?\s*(\|\s*:?-{2,}:?\s*)*\|?\s*$/.test(l))
    .map((l) => (/^\s*\|/.test(l) ? l.replace(/\|/g, " ") : l))
    .map(cleanLine)
    .filter(Boolean);
  const sentences: string[] = [];
  for (const line of lines) for (const s of splitSentences(line)) if (!skipSentence(s)) sentences.push(s);
  if (sentences.length === 0) return "";
  const first = sentences[0];
  if ([...first].length > SPOKEN_MAX_CHARS) return [...first].slice(0, SPOKEN_MAX_CHARS - 1).join("") + "…";
  let out = "";
  for (const s of sentences.slice(0, SPOKEN_MAX_SENTENCES)) {
    const joiner = out && /[A-Za-z0-9.,!?]$/.test(out) && /^[A-Za-z0-9]/.test(s) ? " " : "";
    const next = out + joiner + s;
    if ([...next].length > SPOKEN_MAX_CHARS) break;
    out = next;
  }
  return out;
}
