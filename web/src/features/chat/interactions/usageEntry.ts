// The conversation header's usage button: its short text, its spoken label,
// which period its popover shows, and where the popover sits.
import { translate } from "#/i18n/translate";
import { contextPercent, contextRingTone, formatTokenCount, type ContextUsage, type UsageTone } from "./usage";

export type UsagePeriod = "h24" | "d7";

export interface HeaderUsageInput {
  context: ContextUsage | null;
  // Window totals (input + output); null when the window has no data.
  h24: number | null;
  d7: number | null;
  // An agent on an Antigravity quota reports its usage there, not here.
  antigravityQuota: boolean;
  compact: boolean;
  lang: "zh" | "en";
}

export interface HeaderUsageEntry {
  text: string;
  label: string;
  percent: number | null;
  tone: UsageTone;
}


// Full numbers in the spoken label read the same in both languages.
const fullNumber = new Intl.NumberFormat("en-US");

export function buildChatHeaderUsageEntry(input: HeaderUsageInput): HeaderUsageEntry | null {
  const t = (key: string, params?: Record<string, unknown>) => translate(key, params, input.lang);
  const pct = input.context ? contextPercent(input.context.contextTokens, input.context.contextLimit) : null;
  const windows: Array<[string, number, string]> = [];
  if (!input.antigravityQuota) {
    if (input.h24 !== null && input.h24 > 0) windows.push(["24h", input.h24, "token.context.period24h"]);
    if (input.d7 !== null && input.d7 > 0) windows.push(["7d", input.d7, "token.context.period7d"]);
  }
  if (pct === null && windows.length === 0) return null;
  const parts: string[] = [];
  if (pct !== null) parts.push(`${t("token.context.headerPrefix")} ${pct}%`);
  if (windows.length) parts.push(windows.map(([short, n]) => `${short} ${formatTokenCount(n)}`).join(" · "));
  const join = input.lang === "en" ? ", " : "，";
  const spoken = [t("token.context.button")];
  if (pct !== null && input.context) {
    spoken.push(
      t("token.context.usedPct", { pct }) +
        join +
        t("token.context.tokensOfLimit", { tokens: fullNumber.format(input.context.contextTokens), limit: fullNumber.format(input.context.contextLimit) }),
    );
  }
  for (const [, n, period] of windows) spoken.push(t("chat.usage.periodTokens", { period: t(period), n: fullNumber.format(n) }));
  return {
    text: input.compact ? t("token.context.headerCompact") : parts.join(" · "),
    label: spoken.join(join),
    percent: pct,
    tone: pct === null ? "healthy" : contextRingTone(pct),
  };
}

// The chosen period unless it has nothing while the other has; switching
// is offered only when both have data.
export function resolveChatContextPopoverModel(chosen: UsagePeriod, has: Record<UsagePeriod, boolean>): { period: UsagePeriod; switchable: boolean } {
  const other: UsagePeriod = chosen === "h24" ? "d7" : "h24";
  const period = !has[chosen] && has[other] ? other : chosen;
  return { period, switchable: has.h24 && has.d7 };
}

export interface PopoverPlacement {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
}

const EDGE = 12;

// Below the button (never above the header), right edges aligned, kept off
// the window's edges; at least 180 px high even when that overflows.
export function usagePopoverPlacement(button: { right: number; bottom: number }, viewport: { width: number; height: number }): PopoverPlacement {
  const width = Math.min(360, Math.max(240, viewport.width - 2 * EDGE));
  const left = Math.max(EDGE, Math.min(viewport.width - EDGE - width, button.right - width));
  const top = button.bottom + 8;
  return { left, top, width, maxHeight: Math.max(180, viewport.height - top - EDGE) };
}
