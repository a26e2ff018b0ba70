// The text of a thrown value: a string as it is, an error its message.
export const messageOf = (error: unknown): string => {
  if (typeof error === "string") return error;
  const m = (error as { message?: unknown } | null)?.message;
  return typeof m === "string" ? m : "";
};

const ABORT_WORDS = /\b(abort|aborted|cancel|cancelled|canceled|timeout|time\s*out|timed\s*out)\b/i;

export function isAbortOrCancelError(error: unknown): boolean {
  const name = (error as { name?: unknown } | null)?.name;
  if (name === "AbortError" || name === "TimeoutError") return true;
  return ABORT_WORDS.test(messageOf(error));
}

const NETWORK_WORDS = /network|fetch|econnrefused|enotfound|econnreset|socket|offline|unreachable/i;

export function friendlyNetworkErrorText(error: unknown, fallback = "网络连接异常，请检查网络或 Hub 连接后重试"): string {
  if (isAbortOrCancelError(error)) return "请求超时，请检查网络或 Hub 连接后重试";
  if (NETWORK_WORDS.test(messageOf(error))) return "暂时连不上服务端，请检查网络后重试";
  return fallback;
}

export function parseJsonOrFriendly(text: string, status: number, contentType: string | null): unknown {
  try {
    return JSON.parse(text);
  } catch {
    const type = contentType ?? "";
    const prefix = text.slice(0, 120).replace(/\s+/g, " ").trim().slice(0, 60);
    const kind =
      type.includes("text/html") || prefix.startsWith("<")
        ? "HTML"
        : type.includes("text/plain") || type === ""
          ? "纯文本"
          : type;
    throw new SyntaxError(
      `Hub 返回了非 JSON 响应 / Non-JSON Hub response（HTTP ${status}, Content-Type: ${contentType || "无"}）。\n` +
        `正文前缀 / Response prefix:「${prefix}」（${kind}）。\n` +
        "请检查 Hub 地址、登录是否过期及 Hub 版本 / Check Hub URL, sign-in expiry and Hub version（tessiva-server ≥ 0.9.0-preview.126）。",
    );
  }
}

export function bodyBytes(response: Response): number | undefined {
  const header = response.headers.get("content-length");
  if (header === null || header.trim() === "") return undefined;
  const n = Number(header);
  return Number.isFinite(n) && n >= 0 ? n : undefined;
}
