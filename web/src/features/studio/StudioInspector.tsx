// The drawer of one member: its task cards, who hands it work and whom it
// hands work to, its recent records, and the dispatch check towards another
// member.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { FlowEvent } from "#/hub/org/liveFlow";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { pairEvents, type StudioMember, type StudioTask } from "./studioModel";
import { checkDispatchPermission, type PermissionOutcome } from "./studioPermission";
import { stateHue } from "./studioTheme";

interface Props {
  cfg: HubConfig;
  networkId: string | undefined;
  member: StudioMember;
  members: StudioMember[];
  tasks: StudioTask[];
  events: FlowEvent[];
  now: number;
  onClose(): void;
}

export function StudioInspector({ cfg, networkId, member, members, tasks, events, now, onClose }: Props) {
  const { t } = useTranslation();
  const c = theme.colors;
  const mine = tasks.filter((x) => x.ownerNodeId === member.nodeId || x.ownerLabel === member.alias || x.ownerLabel === member.displayName);
  const names = new Set([member.alias, member.displayName]);
  const related = events.filter((e) => names.has(e.from_name) || names.has(e.to_name));
  const upstream = [...new Set(related.filter((e) => names.has(e.to_name)).map((e) => e.from_name))].filter((n) => !names.has(n));
  const downstream = [...new Set(related.filter((e) => names.has(e.from_name)).map((e) => e.to_name))].filter((n) => !names.has(n));
  const heading = { fontSize: 12.5, fontWeight: 640, marginTop: 12 } as const;
  const muted = { fontSize: 12.5, color: c.textSecondary } as const;
  return (
    <div data-testid="studio-inspector" data-node={member.nodeId} style={{ display: "flex", flexDirection: "column", gap: 6 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <span style={{ fontSize: 14, fontWeight: 650, flex: 1 }}>{t("studio.inspector.title")}</span>
        <button type="button" data-testid="studio-inspector-close" onClick={onClose} style={{ border: "none", background: "transparent", color: c.accent, fontSize: 12.5, fontFamily: "inherit", cursor: "pointer" }}>
          {t("studio.inspector.back")}
        </button>
      </div>
      <span style={{ fontSize: 15, fontWeight: 640 }}>{member.displayName}</span>
      <span style={{ fontSize: 12.5, color: stateHue(member.status) }}>
        {t(`studio.state.${member.status}`)}
        {member.faultReason ? ` · ${member.faultReason}` : ` · ${member.statusDetail || t("studio.state.noTask")}`}
      </span>
      <span style={heading}>{t("studio.inspector.tasks", { count: mine.length })}</span>
      {mine.length === 0 ? <span style={muted}>{t("studio.board.empty")}</span> : null}
      {mine.slice(0, 8).map((x) => (
        <span key={x.id} data-testid="studio-inspector-task" style={{ fontSize: 12.5 }}>
          {x.code} {x.title} · {x.progressPct}%
        </span>
      ))}
      <span style={heading}>{t("studio.inspector.chain")}</span>
      {upstream.length + downstream.length === 0 ? <span style={muted}>{t("studio.inspector.noChain")}</span> : null}
      {upstream.length ? <span style={{ fontSize: 12.5 }}>{t("studio.inspector.upstream")}: {upstream.join("、")}</span> : null}
      {downstream.length ? <span style={{ fontSize: 12.5 }}>{t("studio.inspector.downstream")}: {downstream.join("、")}</span> : null}
      <span style={heading}>{t("studio.inspector.recent", { count: related.length })}</span>
      {related.length === 0 ? <span style={muted}>{t("studio.noRecent")}</span> : null}
      {related.slice(0, 6).map((e) => (
        <span key={e.task_id} style={{ fontSize: 12, color: c.textSecondary, lineHeight: 1.5 }}>
          {e.from_name} → {e.to_name}: {e.message_preview}
        </span>
      ))}
      {networkId && !member.nodeId.startsWith("sess:") ? <PairCard cfg={cfg} networkId={networkId} member={member} members={members} events={events} now={now} /> : null}
    </div>
  );
}

function PairCard({ cfg, networkId, member, members, events, now }: { cfg: HubConfig; networkId: string; member: StudioMember; members: StudioMember[]; events: FlowEvent[]; now: number }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const others = members.filter((m) => m.nodeId !== member.nodeId && !m.nodeId.startsWith("sess:"));
  const [peer, setPeer] = useState<string>("");
  const [reversed, setReversed] = useState(false);
  const [answer, setAnswer] = useState<{ key: string; outcome: PermissionOutcome } | null>(null);
  const from = reversed ? peer : member.nodeId;
  const to = reversed ? member.nodeId : peer;
  const key = `${from}\n${to}`;
  useEffect(() => {
    if (!peer) return;
    const controller = new AbortController();
    void checkDispatchPermission(cfg, networkId, from, to, controller.signal).then((o) => {
      if (!controller.signal.aborted) setAnswer({ key: `${from}\n${to}`, outcome: o });
    });
    return () => controller.abort();
  }, [cfg, networkId, from, to, peer]);
  const outcome: PermissionOutcome | "checking" | null = !peer ? null : answer?.key === key ? answer.outcome : "checking";
  const text =
    outcome === null
      ? t("studio.v4.pickSecond", { name: member.displayName })
      : outcome === "checking"
        ? t("studio.v4.checking")
        : outcome.kind === "checked"
          ? t(outcome.textKey)
          : outcome.kind === "unsupported"
            ? t("studio.v4.unsupported")
            : outcome.kind === "inaccessible"
              ? t("studio.v4.inaccessible")
              : t("studio.v4.pending");
  const peerMember = others.find((m) => m.nodeId === peer) ?? null;
  const between = peerMember ? pairEvents(events, member, peerMember, now) : [];
  const files = [...new Set(between.flatMap((e) => e.deliverables.map((d) => d.label)))];
  const allowed = outcome !== null && outcome !== "checking" && outcome.kind === "checked" && outcome.allowed;
  return (
    <div data-testid="studio-pair" style={{ marginTop: 14, padding: "10px 12px", borderRadius: 10, border: `1px solid ${c.border}`, display: "flex", flexDirection: "column", gap: 6 }}>
      <span style={{ fontSize: 12.5, fontWeight: 640 }}>{t("studio.v4.permTitle")}</span>
      <div style={{ display: "flex", gap: 6 }}>
        <select data-testid="studio-pair-peer" value={peer} onChange={(e) => setPeer(e.target.value)} style={{ flex: 1, minWidth: 0, padding: "4px 6px", borderRadius: 6, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: "inherit", fontSize: 12.5 }}>
          <option value="">—</option>
          {others.map((m) => (
            <option key={m.nodeId} value={m.nodeId}>
              {m.displayName}
            </option>
          ))}
        </select>
        <button type="button" data-testid="studio-pair-swap" disabled={!peer} onClick={() => setReversed(!reversed)} style={{ padding: "4px 8px", borderRadius: 6, border: `1px solid ${c.border}`, background: "transparent", color: c.text, fontSize: 12, fontFamily: "inherit", cursor: "pointer" }}>
          {t("studio.v4.swap")}
        </button>
      </div>
      <span data-testid="studio-pair-result" style={{ fontSize: 13, fontWeight: 600, color: allowed ? c.running : c.text }}>
        {text}
      </span>
      <span style={{ fontSize: 11.5, color: c.textMuted, lineHeight: 1.5 }}>{t("studio.v4.permNote")}</span>
      {peerMember ? (
        <div data-testid="studio-pair-window" style={{ display: "flex", flexDirection: "column", gap: 4, marginTop: 4 }}>
          <span style={{ fontSize: 12, fontWeight: 620 }}>{t("studio.v4.window")}</span>
          {between.length === 0 ? <span style={{ fontSize: 12, color: c.textSecondary }}>{t("studio.v4.noPairEvents")}</span> : null}
          {between.slice(0, 4).map((e) => (
            <span key={e.task_id} data-testid="studio-pair-event" style={{ fontSize: 12, color: c.textSecondary, lineHeight: 1.5 }}>
              {e.from_name} → {e.to_name}: {e.message_preview}
            </span>
          ))}
          <span style={{ fontSize: 12, fontWeight: 620, marginTop: 4 }}>{t("studio.v4.files")}</span>
          {files.length === 0 ? <span style={{ fontSize: 12, color: c.textSecondary }}>{t("studio.v4.noPairFiles")}</span> : null}
          {files.slice(0, 6).map((f) => (
            <span key={f} data-testid="studio-pair-file" style={{ fontSize: 12 }}>
              {f}
            </span>
          ))}
        </div>
      ) : null}
    </div>
  );
}
