// "服务器" overview: the connection to the Hub, its session counts by state
// and its machines with their meters. A failed read keeps the last figures
// and says so.
import { useEffect, useRef, useState } from "react";
import type { ReauthProfile } from "#/features/entry/LoginScreen";
import { maskedHubHost, maskHubAddress } from "#/hub/account/mask";
import { profiles, type ProfileMeta } from "#/platform/profiles";
import type { HubConfig } from "#/hub/config";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchScopedStatus } from "#/hub/status";
import type { ScreenState } from "#/features/shell/screenState";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminCard, AdminMuted, AdminNotice, AdminPage } from "#/ui/adminPanel";
import "../texts";
import { setHubNavCount } from "../navCounts";
import { gbText, hostLevels, HOSTS_COLLAPSED, type HostRow, type Meter } from "./hostLevels";
import { durationText, firstGoodReadOf, latencyText, latencyTone, noteGoodRead, statusFailureText, summariseSessions, hubSwitchRows, type HubSwitchRow, type SessionBucket, type SessionSummary } from "./overviewModel";
import { probeHubHealth, serverVersionOnce } from "./probe";

export const OVERVIEW_POLL_MS = 10000;
// The screen's own box decides: the sidebar takes part of the window.
export const WIDE_MIN = 760;

type Doc = Record<string, unknown>;

interface Reading {
  sessions: Doc[];
  summary: SessionSummary;
  at: number;
}

// What the overview may do to the signed-in accounts (the app's own paths).
export interface OverviewAccounts {
  switchAccount(profileId: string): Promise<void>;
  reauthenticate(profile: ReauthProfile): void;
  addAccount(): void;
}

export function OverviewScreen({ cfg, onOpen, accounts, now = Date.now }: { cfg: HubConfig; onOpen(screen: ScreenState): void; accounts?: OverviewAccounts; now?: () => number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [reading, setReading] = useState<Reading | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [latency, setLatency] = useState<number | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [showAddress, setShowAddress] = useState(false);
  const [copied, setCopied] = useState(false);
  const [allHosts, setAllHosts] = useState(false);
  const versionRef = useRef<string | null>(null);
  const [saved, setSaved] = useState<ProfileMeta[]>([]);
  const [switching, setSwitching] = useState(false);
  const [switchError, setSwitchError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    if (!accounts) return;
    profiles.listHubProfiles().then(
      (list) => live && setSaved(list.profiles),
      () => live && setSaved([]),
    );
    return () => {
      live = false;
    };
  }, [accounts, cfg.profileId]);

  const switchTo = (row: HubSwitchRow) => {
    if (!accounts) return;
    const p = saved.find((x) => x.profileId === row.profileId);
    if (!p) return;
    if (row.needsSignIn) return accounts.reauthenticate({ profileId: p.profileId, serverUrl: p.serverUrl, username: p.username, displayName: p.displayName });
    setSwitching(true);
    setSwitchError(null);
    accounts.switchAccount(p.profileId).catch((e: unknown) => {
      setSwitching(false);
      setSwitchError(e instanceof Error ? e.message : String(e));
    });
  };
  const others = hubSwitchRows(saved, cfg.profileId, maskedHubHost);

  usePoll(
    async () => {
      const started = performance.now();
      const [status, probe] = await Promise.allSettled([fetchScopedStatus(cfg), probeHubHealth(cfg)]);
      const statusMs = Math.max(1, performance.now() - started);
      if (status.status === "fulfilled") {
        const sessions = (Array.isArray(status.value.sessions) ? status.value.sessions : []).filter((s): s is Doc => !!s && typeof s === "object");
        noteGoodRead(cfg.serverUrl, now());
        const summary = summariseSessions(sessions);
        setReading({ sessions, summary, at: now() });
        // The node list's badge: sessions in trouble.
        setHubNavCount(cfg, "serverNodes", summary.error);
        setFailure(null);
      } else {
        setFailure(statusFailureText(status.reason));
      }
      const probed = probe.status === "fulfilled" ? probe.value : null;
      setLatency(probed ? probed.ms : status.status === "fulfilled" ? statusMs : null);
      if (probed?.version) {
        versionRef.current = probed.version;
        setVersion(probed.version);
      } else if (!versionRef.current) {
        const asked = await serverVersionOnce(cfg);
        if (asked) {
          versionRef.current = asked;
          setVersion(asked);
        }
      }
    },
    OVERVIEW_POLL_MS,
    [cfg.serverUrl, cfg.token, cfg.networkId],
  );

  const since = firstGoodReadOf(cfg.serverUrl);
  const levels = reading ? hostLevels(reading.sessions, now()) : null;
  const hosts = levels ? (allHosts ? levels.active : levels.active.slice(0, HOSTS_COLLAPSED)) : [];
  const field = t("server.conn.address");
  const copy = () => {
    void navigator.clipboard?.writeText(cfg.serverUrl).then(() => {
      setCopied(true);
      setTimeout(() => setCopied(false), 1500);
    });
  };
  const open = (bucket?: SessionBucket) => onOpen(bucket ? { name: "serverNodes", filter: bucket } : { name: "serverNodes" });

  return (
    <AdminPage testId="server-overview" title={t("server.title")} subtitle={reading ? t("server.summary", { total: reading.summary.total, idle: reading.summary.idle }) : t("server.loading")}>
      <style>{`
        .srv-cols { display: grid; grid-template-columns: 1fr; gap: 16px; }
        @container (min-width: ${WIDE_MIN}px) { .srv-cols { grid-template-columns: minmax(0, 1fr) 320px; } }
        .srv-cards { display: grid; grid-template-columns: repeat(2, minmax(0, 1fr)); gap: 10px; }
        @container (min-width: ${WIDE_MIN}px) { .srv-cards { grid-template-columns: repeat(4, minmax(0, 1fr)); } }
      `}</style>
      {failure ? (
        <AdminNotice tone="error" testId="server-failure">
          {failure}
          {reading ? <div style={{ fontSize: 12, color: c.textSecondary }}>{t("server.stale")}</div> : null}
        </AdminNotice>
      ) : null}
      <div className="srv-cards" data-testid="server-cards">
        <StatusCard label={t("server.card.online")} value={reading ? t("server.card.onlineOf", { online: reading.summary.online, total: reading.summary.total }) : "—"} hue={c.running} onPress={() => open()} testId="server-card-online" />
        <StatusCard label={t("server.card.working")} value={reading ? String(reading.summary.working) : "—"} hue={c.accent} onPress={() => open("working")} testId="server-card-working" />
        <StatusCard label={t("server.card.error")} value={reading ? String(reading.summary.error) : "—"} hue={c.failed} onPress={() => open("error")} testId="server-card-error" />
        <StatusCard label={t("server.card.offline")} value={reading ? String(reading.summary.offline) : "—"} hue={c.textMuted} onPress={() => open("offline")} testId="server-card-offline" />
      </div>
      {reading ? (
        <AdminMuted testId="server-scope">
          <span style={{ fontWeight: 600 }}>{t("server.scopeTitle")}</span> ·{" "}
          {t("server.scope", { total: reading.summary.total, idle: reading.summary.idle, working: reading.summary.working, error: reading.summary.error })}
        </AdminMuted>
      ) : null}
      <div className="srv-cols">
        <AdminCard
          testId="server-hosts"
          title={t("server.hosts.title")}
          extra={
            levels ? (
              <span style={{ display: "flex", alignItems: "center", gap: 8, fontSize: 12.5, color: c.textSecondary }}>
                {t("server.hosts.line", { online: levels.active.length, offline: levels.stale.length })}
                <AdminButton testId="server-hosts-list" onPress={() => open()}>
                  {t("server.hosts.viewList")}
                </AdminButton>
              </span>
            ) : null
          }
        >
          {hosts.length > 0 ? <HostHeader /> : null}
          {levels && levels.active.length === 0 && levels.stale.length === 0 ? <AdminMuted>{t("server.hosts.none")}</AdminMuted> : null}
          {hosts.map((h) => (
            <HostLine key={h.hostname} host={h} onNodes={() => open()} onDaemon={() => onOpen({ name: "serverDaemon" })} />
          ))}
          {levels && !allHosts && levels.active.length > HOSTS_COLLAPSED ? (
            <div>
              <AdminButton testId="server-hosts-all" onPress={() => setAllHosts(true)}>
                {t("server.hosts.all", { n: levels.active.length })}
              </AdminButton>
            </div>
          ) : null}
          {levels && levels.stale.length > 0 ? (
            <div data-testid="server-hosts-stale" style={{ display: "flex", flexDirection: "column", gap: 6, borderTop: `1px solid ${c.border}`, paddingTop: 10 }}>
              <div style={{ fontSize: 12.5, fontWeight: 600, color: c.textSecondary }}>{t("server.hosts.offlineTitle", { n: levels.stale.length })}</div>
              {levels.stale.map((h) => (
                <div key={h.hostname} style={{ display: "flex", gap: 10, fontSize: 13, color: c.textSecondary }}>
                  <span style={{ flex: 1, color: c.text }} title={h.shortName !== h.hostname ? t("server.hosts.fullName", { name: h.hostname }) : undefined}>
                    {h.displayName}
                  </span>
                  <span>{staleAge(h, now(), t)}</span>
                </div>
              ))}
            </div>
          ) : null}
          {levels && levels.unreported > 0 ? <AdminMuted>{t("server.hosts.unreported", { n: levels.unreported })}</AdminMuted> : null}
        </AdminCard>
        <div style={{ display: "flex", flexDirection: "column", gap: 16 }}>
          <AdminCard testId="server-connection" title={failure ? t("server.conn.lost") : t("server.conn.title")}>
            <Row label={field}>
              <span data-testid="server-address" style={{ fontFamily: "ui-monospace, monospace", fontSize: 12.5, wordBreak: "break-all" }}>
                {showAddress ? cfg.serverUrl : maskHubAddress(cfg.serverUrl)}
              </span>
            </Row>
            <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              <AdminButton testId="server-address-toggle" onPress={() => setShowAddress(!showAddress)}>
                {showAddress ? t("server.conn.hide", { field }) : t("server.conn.show", { field })}
              </AdminButton>
              <AdminButton testId="server-address-copy" onPress={copy}>
                {copied ? t("server.conn.copied") : t("server.conn.copy", { field })}
              </AdminButton>
            </div>
            <Row label={t("server.conn.latency")} testId="server-latency">
              {latency === null ? "—" : <AdminBadge tone={latencyTone(latency) === "good" ? "ok" : latencyTone(latency) === "fair" ? "warn" : "error"}>{latencyText(latency)}</AdminBadge>}
            </Row>
            <Row label={t("server.conn.uptime")}>{since === undefined ? "—" : durationText(now() - since)}</Row>
            <Row label={t("server.conn.version")}>
              <span data-testid="server-version">{version ?? "—"}</span>
            </Row>
          </AdminCard>
          <AdminCard title={t("server.actions.title")}>
            <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
              <AdminButton testId="server-open-nodes" onPress={() => open()}>
                {t("server.actions.nodes")}
              </AdminButton>
              <AdminButton onPress={() => onOpen({ name: "logs" })}>{t("server.actions.logs")}</AdminButton>
              <AdminButton testId="server-open-vault" onPress={() => onOpen({ name: "hubTokens" })}>
                {t("server.actions.vault")}
              </AdminButton>
              <AdminButton testId="server-open-providers" onPress={() => onOpen({ name: "hubProviders" })}>
                {t("server.actions.providers")}
              </AdminButton>
              {accounts ? (
                <AdminButton testId="server-add-hub" onPress={accounts.addAccount}>
                  {t("server.actions.addHub")}
                </AdminButton>
              ) : null}
              <AdminButton testId="server-open-settings" onPress={() => onOpen({ name: "settings" })}>
                {t("server.actions.settings")}
              </AdminButton>
            </div>
            {accounts && others.length > 0 ? (
              <div data-testid="server-switch-hub" style={{ display: "flex", flexDirection: "column", gap: 6, marginTop: 4 }}>
                <div style={{ fontSize: 12.5, fontWeight: 600, color: c.textSecondary }}>{t("server.actions.switchHub")}</div>
                {others.map((row) => (
                  <button
                    key={row.profileId}
                    type="button"
                    data-testid="server-switch-row"
                    data-profile={row.profileId}
                    disabled={switching}
                    onClick={() => switchTo(row)}
                    style={{ display: "flex", alignItems: "baseline", gap: 8, padding: "6px 8px", border: `1px solid ${c.border}`, borderRadius: 8, background: "transparent", color: c.text, fontSize: 13, textAlign: "left", cursor: "pointer" }}
                  >
                    <span style={{ fontWeight: 600 }}>{row.name}</span>
                    <span style={{ flex: 1, fontSize: 12, color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{row.host}</span>
                    {row.needsSignIn ? <span style={{ fontSize: 11.5, color: c.failed }}>{t("server.actions.needsSignIn")}</span> : null}
                  </button>
                ))}
                {switchError ? <AdminNotice tone="error">{switchError}</AdminNotice> : null}
              </div>
            ) : null}
          </AdminCard>
        </div>
      </div>
    </AdminPage>
  );
}

function staleAge(h: HostRow, now: number, t: (k: string, p?: Record<string, string | number>) => string): string {
  if (h.updatedMs === null) return t("server.hosts.ageUnknown");
  const minutes = Math.floor((now - h.updatedMs) / 60000);
  if (h.online === 0 && minutes < 5) return t("server.hosts.allOffline");
  if (minutes < 60) return t("server.hosts.ageMinutes", { n: Math.max(1, minutes) });
  const hours = Math.floor(minutes / 60);
  if (hours < 48) return t("server.hosts.ageHours", { n: hours });
  return t("server.hosts.ageDays", { n: Math.floor(hours / 24) });
}

function StatusCard({ label, value, hue, onPress, testId }: { label: string; value: string; hue: string; onPress(): void; testId: string }) {
  const c = theme.colors;
  return (
    <button
      type="button"
      data-testid={testId}
      onClick={onPress}
      style={{
        textAlign: "left",
        padding: "12px 14px",
        borderRadius: 12,
        border: `1px solid ${c.border}`,
        background: c.card,
        color: c.text,
        cursor: "pointer",
        fontFamily: "inherit",
        display: "flex",
        flexDirection: "column",
        gap: 4,
      }}
    >
      <span style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 12.5, color: c.textSecondary }}>
        <span style={{ width: 8, height: 8, borderRadius: 4, background: hue }} />
        {label}
      </span>
      <span style={{ fontSize: 22, fontWeight: 650, fontVariantNumeric: "tabular-nums" }}>{value}</span>
    </button>
  );
}

function Row({ label, children, testId }: { label: string; children: React.ReactNode; testId?: string }) {
  const c = theme.colors;
  return (
    <div data-testid={testId} style={{ display: "flex", alignItems: "center", gap: 10, fontSize: 13 }}>
      <span style={{ width: 64, flex: "none", color: c.textSecondary }}>{label}</span>
      <span style={{ flex: 1, minWidth: 0 }}>{children}</span>
    </div>
  );
}

const HOST_COLUMNS = "minmax(120px, 1.2fr) repeat(3, minmax(0, 1fr))";

function HostHeader() {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div style={{ display: "grid", gridTemplateColumns: HOST_COLUMNS, gap: 12, fontSize: 11.5, color: c.textMuted }}>
      <span>{t("server.hosts.column")}</span>
    </div>
  );
}

function HostLine({ host, onNodes, onDaemon }: { host: HostRow; onNodes(): void; onDaemon(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const link = { background: "none", border: "none", padding: 0, font: "inherit", fontSize: 12, color: c.accent, cursor: "pointer" } as const;
  return (
    <div data-testid="server-host" data-host={host.hostname} style={{ display: "grid", gridTemplateColumns: HOST_COLUMNS, gap: 12, alignItems: "center", padding: "8px 0", borderTop: `1px solid ${c.border}` }}>
      <div style={{ minWidth: 0 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 13.5, fontWeight: 600 }}>
          <span style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }} title={host.shortName !== host.hostname ? t("server.hosts.fullName", { name: host.hostname }) : undefined}>
            {host.displayName}
          </span>
          {host.alert ? <AdminBadge tone="error">{t("server.hosts.alert")}</AdminBadge> : null}
        </div>
        <div style={{ fontSize: 12, color: c.textSecondary }}>{t("server.hosts.nodes", { online: host.online, total: host.sessions })}</div>
        <div style={{ display: "flex", gap: 10 }}>
          <button type="button" data-testid="server-host-nodes" style={link} onClick={onNodes}>
            {t("server.hosts.viewNodes")}
          </button>
          {host.hasDaemon ? (
            <button type="button" data-testid="server-host-daemon" style={link} onClick={onDaemon}>
              {t("server.hosts.viewDaemon")}
            </button>
          ) : null}
        </div>
      </div>
      <MeterCell label={t("server.hosts.cpu")} meter={host.cpu} detail={host.cpu ? t("server.hosts.load", { load: host.cpu.load.toFixed(2), cores: host.cpu.cores }) : ""} />
      <MeterCell label={t("server.hosts.memory")} meter={host.memory} detail={host.memory ? t("server.hosts.gb", { used: gbText(host.memory.used), total: gbText(host.memory.total) }) : ""} />
      <MeterCell label={t("server.hosts.disk")} meter={host.disk} detail={host.disk ? t("server.hosts.gb", { used: gbText(host.disk.used), total: gbText(host.disk.total) }) : ""} />
    </div>
  );
}

function MeterCell({ label, meter, detail }: { label: string; meter: Meter | null; detail: string }) {
  const c = theme.colors;
  const hue = meter?.tone === "danger" ? c.failed : meter?.tone === "warn" ? c.blocked : c.running;
  return (
    <div style={{ minWidth: 0, fontSize: 11.5, color: c.textSecondary, display: "flex", flexDirection: "column", gap: 3 }}>
      <div style={{ display: "flex", justifyContent: "space-between" }}>
        <span>{label}</span>
        <span style={{ color: meter ? c.text : c.textMuted, fontWeight: 600 }}>{meter ? `${meter.pct}%` : "—"}</span>
      </div>
      <div style={{ height: 5, borderRadius: 3, background: `color-mix(in srgb, ${c.text} 9%, transparent)`, overflow: "hidden" }}>
        {meter ? <div style={{ width: `${Math.min(100, meter.pct)}%`, height: "100%", background: hue }} /> : null}
      </div>
      <div style={{ whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>{detail || "\u00a0"}</div>
    </div>
  );
}
