// The Hub's daemons: one opens its management window at once (once per
// visit, not on every poll), several are listed with search.
import { useCallback, useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { usePoll } from "#/hub/poll/usePoll";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { openDaemonSettingsWindow } from "#/platform/windows/daemonSettingsWindow";
import { AdminBadge, AdminButton, AdminCard, AdminInput, AdminMuted, AdminNotice } from "#/ui/adminPanel";
import { attentionNotes, childIndex, classifyDaemons, countDaemons, filterDaemons, heartbeatLabel, type DaemonOnline, type DaemonReply, type DaemonRow } from "./daemonModel";
import { shortId } from "../overview/overviewModel";
import "./texts";

const POLL_MS = 30000;

type View = { reply: DaemonReply | null; childrenFailed: boolean; staleError: boolean };

// `onWizard` opens the full creation wizard on a daemon that may create nodes.
export function DaemonEntryScreen({ cfg, onWizard }: { cfg: HubConfig; onWizard?(daemonNodeId: string): void }) {
  const { t } = useTranslation();
  const [view, setView] = useState<View>({ reply: null, childrenFailed: false, staleError: false });
  // Heartbeat ages are read against the time of the last read.
  const [now, setNow] = useState(() => Date.now());
  const [query, setQuery] = useState("");
  const [state, setState] = useState<DaemonOnline | null>(null);
  const [retry, setRetry] = useState(0);
  const opened = useRef(false);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
      // The next visit opens the single daemon again.
      opened.current = false;
    };
  }, []);

  const read = useCallback(async () => {
    const [supervisors, nodes] = await Promise.all([fetchHostSupervisors(cfg), fetchHubNodes(cfg).then((b) => ({ ok: true as const, nodes: Array.isArray(b?.nodes) ? b.nodes : [] }), () => ({ ok: false as const, nodes: [] }))]);
    if (!live.current) return;
    setNow(Date.now());
    const reply = classifyDaemons(supervisors, childIndex(nodes.nodes));
    setView((prev) => {
      // A failed refresh keeps what was shown, marked as stale.
      if (reply.kind === "failed" && prev.reply && prev.reply.kind !== "failed") return { ...prev, staleError: true };
      return { reply, childrenFailed: !nodes.ok, staleError: false };
    });
    if (reply.kind === "single" && !opened.current && cfg.profileId && cfg.networkId) {
      opened.current = true;
      void openDaemonSettingsWindow({ alias: reply.daemon.alias, profileId: cfg.profileId, networkId: cfg.networkId });
    }
  }, [cfg]);
  usePoll(() => read(), POLL_MS, [read, retry]);

  const reply = view.reply;
  const rows = reply?.kind === "list" ? reply.daemons : reply?.kind === "single" ? [reply.daemon] : [];
  const shown = filterDaemons(rows, query, state);
  const counts = countDaemons(rows);
  return (
    <AdminCard title={t("daemonEntry.title")} testId="daemon-entry">
      {reply === null ? <AdminMuted>{t("daemonEntry.loading")}</AdminMuted> : null}
      {reply?.kind === "failed" ? (
        <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
          <AdminNotice tone="error" testId="daemon-entry-failed">
            {t("daemonEntry.failed")}
          </AdminNotice>
          <AdminButton onPress={() => setRetry((n) => n + 1)}>{t("daemonEntry.retry")}</AdminButton>
        </div>
      ) : null}
      {view.staleError ? <AdminNotice tone="warn">{t("daemonEntry.stale")}</AdminNotice> : null}
      {reply?.kind === "missing" ? <AdminMuted testId="daemon-entry-missing">{t("daemonEntry.missing")}</AdminMuted> : null}
      {reply?.kind === "unsupported" ? <AdminMuted testId="daemon-entry-unsupported">{t("daemonEntry.unsupported")}</AdminMuted> : null}
      {rows.length > 0 ? (
        <>
          {view.childrenFailed ? <AdminNotice tone="warn">{t("daemonEntry.childrenFailed")}</AdminNotice> : null}
          {reply?.kind === "list" ? <AdminMuted testId="daemon-entry-choose">{t("daemonEntry.choose")}</AdminMuted> : null}
          <div style={{ display: "flex", gap: 8, alignItems: "center", margin: "6px 0" }}>
            <AdminInput testId="daemon-entry-search" placeholder={t("daemonEntry.search")} value={query} onChange={(e) => setQuery(e.currentTarget.value)} style={{ flex: 1 }} />
            <div data-testid="daemon-entry-counts" role="group" aria-label={t("daemonEntry.counts", counts)} style={{ display: "flex", gap: 6 }}>
              {(["online", "offline", "unknown"] as const).map((k) => (
                <AdminButton key={k} testId={`daemon-entry-state-${k}`} tone={state === k ? "primary" : "plain"} onPress={() => setState(state === k ? null : k)}>
                  {t("daemonEntry.countChip", { state: t(`daemonEntry.${k}`), n: counts[k] })}
                </AdminButton>
              ))}
            </div>
          </div>
          {shown.length === 0 ? (
            <div style={{ display: "flex", gap: 8, alignItems: "center" }}>
              <AdminMuted testId="daemon-entry-nomatch">{t("daemonEntry.noMatch")}</AdminMuted>
              {query.trim() ? (
                <AdminButton testId="daemon-entry-clear" onPress={() => setQuery("")}>
                  {t("daemonEntry.clearSearch")}
                </AdminButton>
              ) : null}
              {state !== null ? (
                <AdminButton
                  testId="daemon-entry-reset"
                  onPress={() => {
                    setQuery("");
                    setState(null);
                  }}
                >
                  {t("daemonEntry.resetFilter")}
                </AdminButton>
              ) : null}
            </div>
          ) : (
            <DaemonTable rows={shown} now={now} cfg={cfg} onWizard={onWizard} />
          )}
        </>
      ) : null}
    </AdminCard>
  );
}

function DaemonTable({ rows, now, cfg, onWizard }: { rows: DaemonRow[]; now: number; cfg: HubConfig; onWizard?(daemonNodeId: string): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const cell = { padding: "6px 8px", fontSize: 13, borderTop: `1px solid ${c.border}`, textAlign: "left" as const, verticalAlign: "top" as const };
  return (
    <table style={{ width: "100%", borderCollapse: "collapse" }} data-testid="daemon-entry-table">
      <thead>
        <tr style={{ color: c.textMuted, fontSize: 12 }}>
          {["server", "status", "version", "heartbeat", "children"].map((k) => (
            <th key={k} style={{ ...cell, borderTop: "none", fontWeight: 500, whiteSpace: "nowrap" }}>
              {t(`daemonEntry.col.${k}`)}
            </th>
          ))}
          <th style={{ ...cell, borderTop: "none" }} />
        </tr>
      </thead>
      <tbody>
        {rows.map((d) => {
          const hb = heartbeatLabel(d.lastSeen, now);
          const notes = attentionNotes(d)
            .map((n) => t(`daemonEntry.note.${n.key}`, "count" in n ? { count: n.count } : undefined))
            .join(" · ");
          return (
            <tr key={d.id} data-testid={`daemon-row-${d.id}`}>
              <td style={cell}>
                {/* A daemon known only by its id shows the id shortened, in full on hover. */}
                <div style={{ fontWeight: 600 }} title={d.alias === d.id && shortId(d.id) !== d.id ? d.id : undefined}>
                  {d.alias === d.id ? shortId(d.id) : d.alias}
                </div>
                {d.hostname ? <div style={{ color: c.textMuted, fontSize: 12 }}>{d.hostname}</div> : null}
                {notes ? (
                  <div style={{ color: c.blocked, fontSize: 12 }} data-testid="daemon-row-notes">
                    {notes}
                  </div>
                ) : null}
                {d.online === "offline" ? <div style={{ color: c.textMuted, fontSize: 12 }}>{t("daemonEntry.offlineHint")}</div> : null}
              </td>
              <td style={cell}>
                <AdminBadge tone={d.online === "online" ? "ok" : d.online === "offline" ? "error" : "plain"}>{t(`daemonEntry.${d.online}`)}</AdminBadge>
              </td>
              <td style={{ ...cell, whiteSpace: "nowrap" }}>{d.version || "—"}</td>
              <td style={{ ...cell, whiteSpace: "nowrap" }}>{t(`daemonEntry.hb.${hb.key}`, "n" in hb ? { n: hb.n } : undefined)}</td>
              <td style={{ ...cell, whiteSpace: "nowrap" }}>{d.children.length === 1 ? t("daemonEntry.childOne") : t("daemonEntry.childMany", { n: d.children.length })}</td>
              <td style={cell}>
                <AdminButton testId={`daemon-open-${d.alias}`} onPress={() => cfg.profileId && cfg.networkId && void openDaemonSettingsWindow({ alias: d.alias, profileId: cfg.profileId, networkId: cfg.networkId })}>
                  {t("daemonEntry.open")}
                </AdminButton>
                {onWizard && d.online === "online" && !d.blocked ? (
                  <AdminButton testId={`daemon-wizard-${d.alias}`} onPress={() => onWizard(d.id)}>
                    {t("daemonEntry.wizard")}
                  </AdminButton>
                ) : null}
              </td>
            </tr>
          );
        })}
      </tbody>
    </table>
  );
}
