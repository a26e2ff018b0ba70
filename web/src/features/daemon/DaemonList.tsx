// The daemons of the network, each opening its management page: in a window
// of its own inside the desktop shell, else in place.
import { useCallback, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes, type HubNode } from "#/hub/nodes/cache";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { usePoll } from "#/hub/poll/usePoll";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { canOpenDaemonSettingsWindow, openDaemonSettingsWindow } from "#/platform/windows/daemonSettingsWindow";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Badge, Notice, PillButton } from "#/ui/sectionBits";
import { DaemonPage, DAEMON_POLL_MS } from "./DaemonPage";
import { daemonAliasOf, daemonIdOf, daemonState, heartbeatAge, lastSeenMs } from "./daemonModel";
import "./texts";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function DaemonList({ cfg, onNewNode, onWizard }: { cfg: HubConfig; onNewNode?(daemon: HostSupervisor): void; onWizard?(daemon: HostSupervisor): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [daemons, setDaemons] = useState<HostSupervisor[] | null>(null);
  const [nodes, setNodes] = useState<HubNode[]>([]);
  const [error, setError] = useState("");
  const [inline, setInline] = useState<string | null>(null);
  // The heartbeat ages are measured when the list was read.
  const [readAt, setReadAt] = useState(0);
  const read = useCallback(async () => {
    const [list, body] = await Promise.allSettled([fetchHostSupervisors(cfg), fetchHubNodes(cfg, { light: true })]);
    if (list.status === "fulfilled" && list.value.ok) {
      setDaemons(list.value.daemons);
      setError("");
    } else setError(list.status === "fulfilled" && !list.value.ok ? list.value.error : t("daemon.readFailed"));
    if (body.status === "fulfilled") setNodes(body.value?.nodes ?? []);
    setReadAt(Date.now());
  }, [cfg, t]);
  usePoll(read, DAEMON_POLL_MS, [read]);

  const open = async (d: HostSupervisor) => {
    const alias = daemonAliasOf(d);
    if (canOpenDaemonSettingsWindow() && cfg.profileId && cfg.networkId) {
      if (await openDaemonSettingsWindow({ alias, profileId: cfg.profileId, networkId: cfg.networkId })) return;
    }
    setInline(alias);
  };

  if (inline) {
    return (
      <div style={{ display: "flex", flexDirection: "column", minHeight: 0 }}>
        <div style={{ padding: "0 24px" }}>
          <PillButton label="‹" onPress={() => setInline(null)} testId="daemon-inline-back" />
        </div>
        <DaemonPage cfg={cfg} alias={inline} onNewNode={onNewNode} />
      </div>
    );
  }
  return (
    <section data-testid="daemon-list" style={{ border: `1px solid ${c.border}`, borderRadius: 12, background: c.card, padding: 18, maxWidth: 760, display: "flex", flexDirection: "column", gap: 8, fontFamily: UI_FONT_FAMILY }}>
      <h3 style={{ margin: 0, fontSize: 16, fontWeight: 650, color: c.text }}>{t("daemon.list.title")}</h3>
      <span style={{ fontSize: 12.5, color: c.textSecondary }}>{t("daemon.list.hint")}</span>
      {error ? <Notice text={error} tone="error" testId="daemon-list-error" /> : null}
      {daemons && daemons.length === 0 ? <Notice text={t("daemon.list.empty")} /> : null}
      {(daemons ?? []).map((d) => {
        const id = daemonIdOf(d);
        const alias = daemonAliasOf(d);
        const state = daemonState(d);
        const count = nodes.filter((n) => text(n.daemon_node_id) === id && text(n.node_id) !== id).length;
        const age = heartbeatAge(lastSeenMs(d, readAt));
        return (
          <div key={id || alias} data-testid="daemon-list-row" data-daemon={alias} style={{ display: "flex", alignItems: "center", gap: 10, fontSize: 13.5, flexWrap: "wrap" }}>
            <span style={{ fontWeight: 600, color: c.text }}>{alias}</span>
            <Badge text={t(`daemon.state.${state}`)} tone={state === "online" ? "accent" : "muted"} />
            <span style={{ fontSize: 12, color: c.textMuted }}>
              {[text(d.hostname), text(d.version), count === 1 ? t("daemon.list.oneNode") : t("daemon.list.nodes", { n: count }), age].filter(Boolean).join(" · ")}
            </span>
            {d.can_create_nodes === false ? <Badge text={t("daemon.list.cannotCreate")} tone="warn" /> : null}
            <div style={{ flex: 1 }} />
            {onWizard && d.can_create_nodes !== false ? <PillButton label={t("daemon.list.wizard")} onPress={() => onWizard(d)} testId={`daemon-wizard-${alias}`} /> : null}
            <PillButton label={t("daemon.list.open")} onPress={() => void open(d)} testId={`daemon-open-${alias}`} />
          </div>
        );
      })}
      {(daemons ?? []).some((d) => d.online === false) ? <Notice text={t("daemon.list.offlineHint")} /> : null}
    </section>
  );
}
