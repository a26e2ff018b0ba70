// The agent's usage in the info panel: the 24-hour and 7-day tokens with a
// tooltip of the windows and cache reads, and the turn's context share,
// coloured from 65 % and 85 %.
import type { HubConfig } from "#/hub/config";
import { useTokenUsageIndex } from "#/hub/usage/usageIndexStore";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { formatTokenUsageBadge } from "#/features/usage/usageWindow";
import { resolveSessionTokenUsage } from "#/hub/usage/usageIndex";
import { contextBadgeTone, contextPercent, extractContextUsage, formatTokenCount } from "../interactions/usage";
import "../interactions/texts";

export function InfoUsage({ cfg, alias, networkId, nodeId, session }: { cfg: HubConfig; alias: string; networkId: string; nodeId: string; session: Record<string, unknown> | null | undefined }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const index = useTokenUsageIndex(cfg, true, networkId && networkId !== cfg.networkId ? [networkId] : []);
  const row = resolveSessionTokenUsage(index, { networkId, nodeId, alias });
  // No token windows while the agent has an Antigravity quota of its own: the quota card says it.
  const quota = typeof session?.agy_quota === "object" && session?.agy_quota !== null;
  const badge = formatTokenUsageBadge(row?.h24 ?? null, row?.d7 ?? null, formatTokenCount, { title: t("chat.info.usageTitle"), cache: t("chat.info.usageCacheLabel") }, quota);
  const context = extractContextUsage(session);
  const pct = context ? contextPercent(context.contextTokens, context.contextLimit) : null;
  if (!badge && pct === null) return null;
  const tone = pct === null ? "healthy" : contextBadgeTone(pct);
  const toneColour = tone === "critical" ? c.failed : tone === "warning" ? c.blocked : c.textSecondary;
  return (
    <div data-testid="chat-info-usage" style={{ display: "flex", flexDirection: "column", gap: 2, padding: "0 16px 10px", fontSize: 12 }}>
      {badge ? (
        <span data-testid="chat-info-usage-badge" title={badge.tooltip} style={{ color: c.textSecondary }}>
          {badge.text}
        </span>
      ) : null}
      {context && pct !== null ? (
        <span data-testid="chat-info-usage-context" data-tone={tone} style={{ color: toneColour }}>
          {t("chat.info.usageContext", { tokens: formatTokenCount(context.contextTokens), limit: formatTokenCount(context.contextLimit), pct })}
        </span>
      ) : null}
    </div>
  );
}
