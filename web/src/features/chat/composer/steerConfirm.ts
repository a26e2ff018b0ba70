import { parseHubTime, type ChatRow } from "../model/chatRow";

// An inject is sent into the running turn; whether the turn took it shows
// later, as a row of the conversation whose text carries "steer" and a JSON
// answer of the node.

export const STEER_ACK_WINDOW_MS = 10_000;
export const STEER_POLL_MS = 1000;
// Hub times carry whole seconds: a row of the send's own second counts.
export const HUB_TIME_GRAIN_MS = 1000;

export type SteerVerdict =
  | { kind: "delivered" }
  | { kind: "missed" }
  | { kind: "failed"; reason: string }
  | { kind: "unconfirmed" };

// The first balanced JSON object after the word in a text.
export function answerObjectAfter(word: string, text: string): Record<string, unknown> | null {
  const found = new RegExp(word + "\\s*\\{", "i").exec(text);
  if (!found) return null;
  const start = found.index + found[0].length - 1;
  let depth = 0;
  let inString = false;
  for (let i = start; i < text.length; i++) {
    const ch = text[i];
    if (inString) {
      if (ch === "\\") i++;
      else if (ch === '"') inString = false;
    } else if (ch === '"') inString = true;
    else if (ch === "{") depth++;
    else if (ch === "}" && --depth === 0) {
      try {
        const parsed: unknown = JSON.parse(text.slice(start, i + 1));
        return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
      } catch {
        return null;
      }
    }
  }
  return null;
}

const textsOf = (row: ChatRow): string[] => [row.result, row.reply, row.content].filter((v): v is string => typeof v === "string" && v !== "");

// The node's answer to an inject among the rows, looking only at rows from
// the agent (or carrying a steer answer) that are not older than the send.
export function steerAckIn(rows: ChatRow[], alias: string, sentAtMs: number): SteerVerdict | null {
  for (const row of rows) {
    const fromAgent = row.from_name === alias && row.to_name !== alias;
    if (!fromAgent && !/steer\s*\{/i.test(row.result ?? "")) continue;
    const at = parseHubTime(row.updated_at ?? row.created_at);
    if (Number.isNaN(at) || at < sentAtMs - HUB_TIME_GRAIN_MS) continue;
    for (const text of textsOf(row)) {
      const answer = answerObjectAfter("steer", text);
      if (!answer) continue;
      if (answer.delivered === "steer" && answer.ok === true) return { kind: "delivered" };
      if (answer.delivered === "missed") return { kind: "missed" };
      if (answer.delivered === "failed") return { kind: "failed", reason: typeof answer.reason === "string" ? answer.reason : "" };
    }
  }
  return null;
}

export interface SteerDeps {
  // The steer request; false with the error when the Hub refused it.
  steer(): Promise<{ ok: true } | { ok: false; error: string }>;
  rows(): ChatRow[];
  alias: string;
  now(): number;
  sleep(ms: number): Promise<void>;
}

export type SteerOutcome = SteerVerdict | { kind: "requestFailed"; error: string };

export async function steerThenConfirm(deps: SteerDeps): Promise<SteerOutcome> {
  const sentAt = deps.now();
  const sent = await deps.steer();
  if (!sent.ok) return { kind: "requestFailed", error: sent.error };
  while (deps.now() - sentAt < STEER_ACK_WINDOW_MS) {
    await deps.sleep(STEER_POLL_MS);
    const verdict = steerAckIn(deps.rows(), deps.alias, sentAt);
    if (verdict) return verdict;
  }
  return { kind: "unconfirmed" };
}

// What the notice after delivery quotes of the message.
export const steerExcerpt = (text: string): string => {
  const chars = Array.from(text.trim());
  return chars.length > 30 ? chars.slice(0, 30).join("") + "…" : chars.join("");
};
