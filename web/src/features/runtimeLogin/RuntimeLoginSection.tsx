// The "模型与运行时" section of the node page: the runtime, the account it is
// signed in with, its quota, and the Antigravity sign-in.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubNode, type HubNode, type HubSession } from "#/hub/nodes/cache";
import { parseGrokQuotaSnapshot } from "#/hub/nodes/grok";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, PillButton } from "#/ui/sectionBits";
import { maskAccount } from "./account";
import { AgyLoginDialog } from "./AgyLoginDialog";
import { isCodexRuntime, isGrokRuntime, type DeviceRuntime } from "./deviceLogin";
import { DeviceLoginDialog } from "./DeviceLoginDialog";
import { CODEX_QUOTA_RECHECK_MS, buildAgyQuotaCard, buildCodexQuotaViewModel, claimCodexQuotaDue, formatAgyQuotaBadge, formatGrokQuotaBadge, inspectCodexQuotaDue, nextCodexQuotaResetDelayMs, parseAgyQuotaSnapshot, parseCodexQuotaSnapshot, pickFresherAgyQuota, pickFresherCodexQuota, type QuotaTone } from "./quota";
import { useRecheckTick } from "./useRecheckTick";
import "./texts";

const text = (v: unknown) => (typeof v === "string" ? v : "");
const AGY_RUNTIMES = ["antigravity", "antigravity-acp", "antigravity-sdk"];

export function RuntimeLoginSection({ cfg, alias, nodeId, node: initialNode, session, readOnly }: { cfg: HubConfig; alias: string; nodeId: string; node: HubNode | null; session: HubSession | null; readOnly: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  // Our own re-read holds until the page brings a newer copy of the node.
  const [refreshed, setRefreshed] = useState<{ from: HubNode | null; node: HubNode } | null>(null);
  const node = refreshed && refreshed.from === initialNode ? refreshed.node : initialNode;
  const [dialog, setDialog] = useState(false);
  const [device, setDevice] = useState<DeviceRuntime | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const runtime = text(session?.runtime) || text(node?.runtime);
  const isCodex = isCodexRuntime(runtime);
  const isGrok = isGrokRuntime(runtime);
  const isAgy = AGY_RUNTIMES.includes(runtime);
  const agyCapable = node?.agy_login_capable === true || session?.agy_login_capable === true || isAgy;
  const agyAccount = maskAccount(node?.agy_account ?? session?.agy_account, "agy");
  const agyLoggedIn = (node?.agy_login_state ?? session?.agy_login_state) === "logged_in";
  // The node is re-read after a sign-in; the session row is not.
  const codexState = node?.codex_login_state ?? session?.codex_login_state;
  const codexQuota = isCodex ? pickFresherCodexQuota(parseCodexQuotaSnapshot(node?.codex_quota), parseCodexQuotaSnapshot(session?.codex_quota)) : null;
  const codex = isCodex ? buildCodexQuotaViewModel(codexQuota, codexState, t) : null;
  // While a window will reset, the view is looked at again each minute, at
  // the next reset, and when the window comes back to the front.
  const resetsKey = (codexQuota?.windows ?? []).map((w) => w.resetsAt ?? "").join("|");
  const waitMs = codexQuota?.windows.some((w) => w.resetsAt !== null) ? Math.min(CODEX_QUOTA_RECHECK_MS, nextCodexQuotaResetDelayMs(codexQuota, now) ?? CODEX_QUOTA_RECHECK_MS) : null;
  useRecheckTick(waitMs, () => setNow(Date.now()), [resetsKey, now]);
  const dueKey = inspectCodexQuotaDue(codexQuota, now);
  const snapshotOf = (n: HubNode | null) => (n && typeof n.config_snapshot === "object" && n.config_snapshot !== null ? (n.config_snapshot as Record<string, unknown>).agy_quota : undefined);
  const agyQuota = pickFresherAgyQuota(pickFresherAgyQuota(parseAgyQuotaSnapshot(session?.agy_quota), parseAgyQuotaSnapshot(node?.agy_quota)), node?.agy_quota || session?.agy_quota ? null : parseAgyQuotaSnapshot(snapshotOf(node)));
  const agyBadge = formatAgyQuotaBadge(agyQuota, now, t);
  const agyCard = agyQuota ? buildAgyQuotaCard(agyQuota, now, t) : null;
  // Critical in the failure colour; a warning in the blocked colour when dark, the text colour otherwise.
  const toneColor = (tone: QuotaTone) => (tone === "critical" ? c.failed : tone === "warning" ? (theme.themeMode() === "dark" ? c.blocked : c.text) : c.textSecondary);
  const codexAccount = maskAccount(node?.codex_account ?? session?.codex_account, "codex");
  const codexCapable = node?.codex_login_capable === true || session?.codex_login_capable === true;
  const grokState = node?.grok_login_state ?? session?.grok_login_state;
  const grokAccount = maskAccount(node?.grok_account ?? session?.grok_account, "grok");
  const grokQuota = isGrok ? formatGrokQuotaBadge(parseGrokQuotaSnapshot(node?.grok_quota) ?? parseGrokQuotaSnapshot(session?.grok_quota), t) : null;
  const stateText = (state: unknown) => t(`runtimeLogin.state.${state === "logged_in" || state === "needs_login" || state === "expired" ? state : "unknown"}`);
  const loginRow = (kind: DeviceRuntime, name: string, state: unknown, account: string | null) =>
    row(
      t("runtimeLogin.section.account"),
      <>
        <span data-testid={`node-runtime-${kind}-account`}>{state === "logged_in" && account ? account : t("runtimeLogin.section.notLoggedIn")}</span>
        {state !== undefined && state !== null ? <Badge testId={`node-runtime-${kind}-state`} text={stateText(state)} tone={state === "logged_in" ? "accent" : state === "expired" || state === "needs_login" ? "warn" : "muted"} /> : null}
        <span style={{ flex: 1 }} />
        {readOnly ? null : <PillButton testId={`node-runtime-${kind}-login`} label={t(state === "logged_in" ? "runtimeLogin.device.reopen" : "runtimeLogin.device.open", { runtime: name })} onPress={() => setDevice(kind)} />}
      </>,
    );

  const refresh = async () => {
    const fresh = await fetchHubNode(cfg, { nodeId, force: true });
    if (fresh.node) setRefreshed({ from: initialNode, node: fresh.node });
  };
  // A window past its reset: the node's quota is asked for again, once per key.
  useEffect(() => {
    if (!dueKey || !nodeId || !claimCodexQuotaDue(nodeId, dueKey)) return;
    void fetchHubNode(cfg, { nodeId, force: true }).then(
      (fresh) => fresh.node && setRefreshed({ from: initialNode, node: fresh.node }),
      () => undefined,
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one read per due key
  }, [dueKey, nodeId]);

  const row = (label: string, value: React.ReactNode, testId?: string) => (
    <div style={{ display: "flex", gap: 12, alignItems: "center", fontSize: 13, padding: "8px 0", borderTop: `1px solid ${c.border}` }}>
      <span style={{ width: 96, flex: "none", color: c.textSecondary }}>{label}</span>
      <span data-testid={testId} style={{ flex: 1, minWidth: 0, display: "flex", gap: 6, alignItems: "center", flexWrap: "wrap" }}>
        {value}
      </span>
    </div>
  );

  return (
    <section data-testid="node-runtime" style={{ display: "flex", flexDirection: "column", gap: 10, fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <div style={{ border: `1px solid ${c.border}`, borderRadius: 10, background: c.card, padding: "4px 14px" }}>
        <div style={{ display: "flex", gap: 12, alignItems: "center", fontSize: 13, padding: "8px 0" }}>
          <span style={{ width: 96, flex: "none", color: c.textSecondary }}>{t("runtimeLogin.section.runtime")}</span>
          <span>{runtime || "—"}</span>
        </div>
        {isCodex ? (codexCapable ? loginRow("codex", "Codex", codexState, codexAccount) : row(t("runtimeLogin.section.account"), codexAccount ?? t("runtimeLogin.section.notLoggedIn"), "node-runtime-codex-account")) : null}
        {isGrok ? loginRow("grok", "Grok", grokState, grokAccount) : null}
        {isGrok
          ? row(
              t("grok.quota.title"),
              grokQuota ? <Badge text={grokQuota.text} tone={grokQuota.tone === "critical" ? "error" : grokQuota.tone === "warning" ? "warn" : "muted"} /> : <span style={{ color: c.textMuted }}>{t("runtimeLogin.section.noQuota")}</span>,
              "node-runtime-grok-quota",
            )
          : null}
        {isCodex
          ? row(
              t("runtimeLogin.section.quota"),
              codex && codex.labels.length ? (
                <>
                  {codex.labels.map((l) => (
                    <Badge key={l.kind} text={l.exhausted ? `${l.text} · ${t("runtimeLogin.quota.exhausted")}` : l.text} tone={l.exhausted ? "error" : l.low ? "warn" : "muted"} />
                  ))}
                  {codex.credits ? <Badge text={codex.credits} /> : null}
                  {codex.plan ? <Badge text={codex.plan} tone="accent" /> : null}
                </>
              ) : (
                <span style={{ color: c.textMuted }}>{t("runtimeLogin.section.noQuota")}</span>
              ),
              "node-runtime-codex-quota",
            )
          : null}
        {agyCapable
          ? row(
              "Antigravity",
              <>
                <span data-testid="node-runtime-agy-account">{agyLoggedIn && agyAccount ? agyAccount : t("runtimeLogin.section.notLoggedIn")}</span>
                {agyBadge ? (
                  <span title={agyBadge.tooltip}>
                    <Badge text={agyBadge.text} tone={agyBadge.tone === "critical" ? "error" : agyBadge.tone === "warning" ? "warn" : "muted"} />
                  </span>
                ) : null}
                <span style={{ flex: 1 }} />
                {readOnly ? null : <PillButton testId="node-runtime-agy-login" label={t(agyLoggedIn ? "runtimeLogin.agy.openSwitch" : "runtimeLogin.agy.open")} onPress={() => setDialog(true)} />}
              </>,
            )
          : null}
        {agyCapable || agyCard
          ? row(
              t("runtimeLogin.agyQuota.title"),
              !agyCard ? (
                <span style={{ color: c.textMuted }}>{t("runtimeLogin.agyQuota.none")}</span>
              ) : agyCard.status !== "ok" ? (
                <span style={{ color: agyCard.status === "needs_login" ? c.blocked : c.textMuted }}>{t(agyCard.status === "needs_login" ? "runtimeLogin.agyQuota.needsLogin" : "runtimeLogin.agyQuota.unavailable")}</span>
              ) : (
                <span style={{ display: "flex", flexDirection: "column", gap: 3, minWidth: 0 }}>
                  <span style={{ display: "flex", gap: 8, flexWrap: "wrap", alignItems: "baseline" }}>
                    {agyCard.summary ? (
                      <span data-testid="node-runtime-agy-summary" data-tone={agyCard.summary.tone} style={{ fontWeight: 600, color: toneColor(agyCard.summary.tone) }}>
                        {agyCard.summary.text}
                      </span>
                    ) : null}
                    <span data-testid="node-runtime-agy-age" style={{ fontSize: 12, color: c.textMuted }}>
                      {agyCard.age}
                    </span>
                  </span>
                  {agyCard.reset ? (
                    <span data-testid="node-runtime-agy-reset" style={{ fontSize: 12, color: c.textSecondary }}>
                      {agyCard.reset}
                    </span>
                  ) : null}
                  {agyCard.groups.map((g) => (
                    <span key={g.name} data-testid="node-runtime-agy-group" data-tone={g.tone} style={{ fontSize: 12.5, color: toneColor(g.tone), fontWeight: g.active ? 600 : 400 }}>
                      {g.text}
                    </span>
                  ))}
                </span>
              ),
              "node-runtime-agy-quota",
            )
          : null}
      </div>
      {device ? <DeviceLoginDialog cfg={cfg} runtime={device} nodeId={nodeId} alias={alias} onClose={() => setDevice(null)} onDone={() => void refresh()} /> : null}
      {dialog ? <AgyLoginDialog cfg={cfg} nodeId={nodeId} alias={alias} account={agyLoggedIn ? agyAccount : null} onClose={() => setDialog(false)} onDone={() => setTimeout(() => void refresh(), 900)} /> : null}
    </section>
  );
}
