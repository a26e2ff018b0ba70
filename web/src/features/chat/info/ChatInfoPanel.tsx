// The conversation's info panel: the agent and its status, quick actions,
// the conversation's switches and the node's sections. Node sections with a
// rail view open in the rail; the others on the node page.
import { useEffect, useRef, useState, useSyncExternalStore, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchNodeConfig } from "#/hub/nodes/config";
import { fetchHubNode, type HubNode } from "#/hub/nodes/cache";
import { HostingPanel } from "#/features/nodeHosting/HostingPanel";
import { getLastAdoptOutcome, hostingScopeKey, subscribeAdoptOp, type LastOutcome } from "#/features/nodeHosting/store";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { useDesktopWindowPin } from "#/platform/appearance/useDesktopWindowPin";
import { sectionMounted } from "#/features/nodePage/sectionMounts";
import { sectionMemoryKey, visibleSections, type NodeSectionKey } from "#/features/nodePage/sections";
import { writeStored } from "#/platform/storage";
import { useNodePage } from "#/features/nodePage/useNodePage";
import { forkableSession, onSessionForkOpener, sessionForkOpener } from "#/features/nodePage/forkEntry";
import { RAIL_TOOLS, type RailTool } from "../interactions/rail";
import { chatInfoAccounts, chatInfoLoginBanner } from "./accounts";
import { InfoUsage } from "./InfoUsage";
import { chatInfoGroups, type ChatInfoRow } from "./groups";
import { resolveChatInfoStatusTone } from "./status";
import { useConversationPrefs } from "./useConversationPrefs";
import { forkNeedsHosting, hostingConfirmedSince } from "./fork";
import "../toolRail/texts";
import { Switch } from "#/ui/Switch";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export interface ChatInfoPanelProps {
  cfg: HubConfig;
  alias: string;
  busy: boolean;
  onSearch(): void;
  // The conversation's search view (files, media and links).
  onSearchFiles?(): void;
  onSideQuestion?(): void;
  onRailTool(tool: RailTool): void;
  // Absent where no node page can be opened from here.
  onOpenNodeInfo?(): void;
}

function Row({ testId, label, detail, onPress, accent, trailing }: { testId: string; label: string; detail?: string; onPress?(): void; accent?: boolean; trailing?: ReactNode }) {
  const c = theme.colors;
  const body = (
    <>
      <span style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 2 }}>
        <span style={{ color: accent ? c.accent : c.text, fontSize: 13.5 }}>{label}</span>
        {detail ? <span style={{ color: c.textMuted, fontSize: 12, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{detail}</span> : null}
      </span>
      {trailing ?? (onPress ? <span aria-hidden style={{ color: c.textMuted, fontSize: 14 }}>›</span> : null)}
    </>
  );
  const style = { display: "flex", alignItems: "center", gap: 10, width: "100%", padding: "10px 16px", border: "none", background: "transparent", textAlign: "left" as const, font: "inherit", color: c.text, cursor: onPress ? "pointer" : "default" };
  return onPress ? (
    <button type="button" data-testid={testId} onClick={onPress} style={style}>
      {body}
    </button>
  ) : (
    <div data-testid={testId} style={style}>
      {body}
    </div>
  );
}

export function ChatInfoPanel({ cfg, alias, busy, onSearch, onSearchFiles, onSideQuestion, onRailTool, onOpenNodeInfo }: ChatInfoPanelProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const page = useNodePage(cfg, alias, "rules");
  const pin = useDesktopWindowPin();
  const prefs = useConversationPrefs(cfg, alias);
  // The node page opens on the section it remembers: remember the picked one first.
  const onOpenNodeSection = onOpenNodeInfo
    ? (key: NodeSectionKey) => {
        writeStored(sectionMemoryKey("info", cfg, alias), key);
        onOpenNodeInfo();
      }
    : undefined;
  const session = page.snap.session;
  const node = page.snap.node;
  // The node's sign-ins come with its configuration, read once per node.
  const [config, setConfig] = useState<{ nodeId: string; value: Record<string, unknown> | null } | null>(null);
  const configNode = page.nodeId ?? "";
  useEffect(() => {
    if (!configNode) return;
    let live = true;
    void fetchNodeConfig(cfg, configNode).then(
      (value) => live && setConfig({ nodeId: configNode, value }),
      () => live && setConfig({ nodeId: configNode, value: null }),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one read per node
  }, [configNode, cfg.serverUrl, cfg.token]);
  // The creation screen registers the fork where it can be reached; only a session that can fork offers it.
  const forkOpener = useSyncExternalStore(onSessionForkOpener, sessionForkOpener, () => null);
  const forkSource =
    forkOpener && page.nodeId && forkableSession(session ?? null) && text(cfg.networkId)
      ? { alias, nodeId: page.nodeId, networkId: text(cfg.networkId), sessionId: text(session?.session_id) }
      : null;
  // The fork reads the node again; a node started by hand is handed to a
  // daemon first, and the fork opens once that is confirmed.
  const [forkStep, setForkStep] = useState<null | { phase: "loading" } | { phase: "hosting"; node: HubNode; before: LastOutcome | undefined }>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const hostingKey = forkSource ? hostingScopeKey(cfg.serverUrl, cfg.token, forkSource.networkId, forkSource.nodeId) : "";
  const hostingStep = forkStep?.phase === "hosting" ? forkStep : null;
  useEffect(() => {
    if (!hostingStep || !forkSource || !forkOpener) return;
    return subscribeAdoptOp(hostingKey, () => {
      if (!hostingConfirmedSince(getLastAdoptOutcome(hostingKey), hostingStep.before)) return;
      setForkStep(null);
      forkOpener(forkSource);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one subscription per step
  }, [hostingStep, hostingKey]);
  const startFork = async () => {
    if (!forkSource || !forkOpener || forkStep) return;
    setForkStep({ phase: "loading" });
    let current: HubNode | null = node ?? null;
    try {
      current = (await fetchHubNode(cfg, { nodeId: forkSource.nodeId, force: true })).node ?? current;
    } catch {
      // The record already read decides.
    }
    if (!mounted.current) return;
    if (current && forkNeedsHosting(current)) {
      setForkStep({ phase: "hosting", node: current, before: getLastAdoptOutcome(hostingKey) });
      return;
    }
    setForkStep(null);
    forkOpener(forkSource);
  };
  const accountLines = chatInfoAccounts(config && config.nodeId === configNode ? config.value : null, text(session?.runtime) || text(node?.runtime), {
    state: node?.agy_login_state ?? session?.agy_login_state,
    account: node?.agy_account ?? session?.agy_account,
  });
  const nodeOpenable = page.state === "ready" && Boolean(page.nodeId);
  const configValue = config && config.nodeId === configNode ? config.value : null;
  const loginBanner = chatInfoLoginBanner(accountLines, text(session?.runtime) || text(node?.runtime), {
    codex: node?.codex_login_capable === true || session?.codex_login_capable === true || configValue?.codex_login_capable === true,
    grok: node?.grok_login_capable === true || session?.grok_login_capable === true || configValue?.grok_login_capable === true,
  });
  const department = text(node?.department) || text(session?.department);
  const sections = visibleSections({
    hasRulesTarget: Boolean(page.nodeId) || session?.rules_file_capable === true,
    skillsCapable: session?.skills_capable === true,
    secretsAllowed: session?.node_secrets_capable === true,
    permissionsAllowed: node?.permissions_section !== false,
    readOnly: false,
    // A section opens in the rail, or on the node page when that can be reached from here.
    mounted: (key) => sectionMounted(key) && ((RAIL_TOOLS as readonly string[]).includes(key) || Boolean(onOpenNodeSection)),
  });
  const groups = chatInfoGroups({
    nodeOpenable,
    hasDepartment: Boolean(department),
    accounts: accountLines.map((a) => a.key),
    searchFiles: Boolean(onSearchFiles),
    sideQuestions: Boolean(onSideQuestion),
    fork: forkSource !== null,
    pin: true,
    mute: prefs.muted !== null,
    windowPin: pin !== null,
    sections,
  });
  const tone = resolveChatInfoStatusTone({ busy, status: text(session?.status), subtitle: null });
  const toneColour = tone === "offline" ? c.textMuted : tone === "working" ? c.blocked : c.running;

  const row = (key: ChatInfoRow): ReactNode => {
    if (key === "alias") return null;
    if (key === "department") return <Row key={key} testId="chat-info-department" label={t("chat.info.department")} detail={department} accent />;
    if (key === "search") return <Row key={key} testId="chat-info-search" label={t("chat.info.search")} onPress={onSearch} accent />;
    const account = accountLines.find((a) => a.key === key);
    if (account) return <Row key={key} testId={`chat-info-account-${key}`} label={t(`chat.info.${key}`)} detail={account.detail} accent />;
    if (key === "fork" && forkSource && forkOpener)
      return (
        <div key={key}>
          <Row testId="chat-info-fork" label={t("chat.info.fork")} detail={forkStep?.phase === "loading" ? t("chat.forkLoading") : undefined} onPress={() => void startFork()} accent />
          {forkStep?.phase === "hosting" ? (
            <div data-testid="chat-info-fork-hosting" style={{ margin: "2px 12px 8px", padding: "10px 12px", borderRadius: 10, border: `1px solid ${c.border}`, display: "flex", flexDirection: "column", gap: 8 }}>
              <div data-testid="chat-info-fork-adopt-hint" style={{ fontSize: 12.5, color: c.textSecondary }}>
                {t("chat.forkAdoptHint")}
              </div>
              <HostingPanel cfg={cfg} nodeId={forkSource.nodeId} node={forkStep.node} readOnly={false} />
              <button
                type="button"
                data-testid="chat-info-fork-cancel"
                onClick={() => setForkStep(null)}
                style={{ alignSelf: "flex-start", border: "none", background: "transparent", color: c.textSecondary, font: "inherit", fontSize: 12.5, cursor: "pointer", padding: 0 }}
              >
                {t("chat.cancel")}
              </button>
            </div>
          ) : null}
        </div>
      );
    if (key === "searchFiles") return <Row key={key} testId="chat-info-search-files" label={t("chat.info.searchFiles")} onPress={onSearchFiles} accent />;
    if (key === "btw") return <Row key={key} testId="chat-info-btw" label={t("chat.info.btw")} onPress={onSideQuestion} accent />;
    if (key === "windowPin" && pin)
      return <Row key={key} testId="chat-info-window-pin" label={t("chat.info.windowPin")} trailing={<Switch testId="chat-info-window-pin-switch" on={pin.pinned} disabled={pin.busy} onChange={() => void pin.toggle()} label={t(pin.pinned ? "pin.on" : "pin.off")} />} />;
    if (key === "pin")
      return <Row key={key} testId="chat-info-pin" label={t("chat.info.pin")} trailing={<Switch testId="chat-info-pin-switch" on={prefs.pinned} onChange={prefs.togglePinned} label={t("chat.info.pin")} />} />;
    if (key === "mute" && prefs.muted !== null)
      return <Row key={key} testId="chat-info-mute" label={t("chat.info.mute")} trailing={<Switch testId="chat-info-mute-switch" on={prefs.muted} onChange={prefs.toggleMuted} label={t("chat.info.mute")} />} />;
    if (key.startsWith("section:")) {
      const section = key.slice("section:".length) as NodeSectionKey;
      const inRail = (RAIL_TOOLS as readonly string[]).includes(section);
      const press = inRail ? () => onRailTool(section as RailTool) : onOpenNodeSection ? () => onOpenNodeSection(section) : undefined;
      return <Row key={key} testId={`chat-info-${key.replace(":", "-")}`} label={t(`chat.info.${key}`)} detail={inRail ? undefined : t("chat.info.openNode")} onPress={press} accent={section === "skills" || section === "model"} />;
    }
    return null;
  };

  return (
    <div data-testid="chat-info-panel" style={{ display: "flex", flexDirection: "column", paddingBottom: 12 }}>
      <div style={{ display: "flex", alignItems: "center", gap: 12, padding: "16px 16px 12px" }}>
        <span aria-hidden style={{ width: 40, height: 40, borderRadius: 12, display: "grid", placeItems: "center", background: `color-mix(in srgb, ${c.accent} 14%, ${c.card})`, color: c.accent, fontWeight: 650, fontSize: 16 }}>
          {alias.slice(0, 1).toUpperCase()}
        </span>
        <span style={{ minWidth: 0, display: "flex", flexDirection: "column", gap: 3 }}>
          <span style={{ fontSize: 15, fontWeight: 650, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>{alias}</span>
          <span data-testid="chat-info-status" data-tone={tone} style={{ display: "inline-flex", alignItems: "center", gap: 6, fontSize: 12, color: c.textSecondary }}>
            <span aria-hidden style={{ width: 7, height: 7, borderRadius: 4, background: toneColour }} />
            {t(`chat.info.status.${tone}`)}
          </span>
        </span>
      </div>
      {loginBanner ? (
        <div data-testid="chat-info-login-banner" data-runtime={loginBanner.key} role="status" style={{ margin: "0 12px 8px", padding: "9px 12px", borderRadius: 10, border: `1px solid color-mix(in srgb, ${c.blocked} 40%, ${c.border})`, background: `color-mix(in srgb, ${c.blocked} 10%, ${c.card})`, display: "flex", alignItems: "center", gap: 10, fontSize: 12.5, color: c.text }}>
          <span style={{ flex: 1, minWidth: 0 }}>{loginBanner.text}</span>
          {onOpenNodeSection && nodeOpenable ? (
            <button type="button" data-testid="chat-info-login-banner-open" onClick={() => onOpenNodeSection("model")} style={{ border: `1px solid ${c.border}`, background: c.card, color: c.accent, borderRadius: 7, padding: "3px 10px", font: "inherit", fontSize: 12, cursor: "pointer", flexShrink: 0 }}>
              {t("chat.info.loginBanner.action")}
            </button>
          ) : null}
        </div>
      ) : null}
      <InfoUsage cfg={cfg} alias={alias} networkId={cfg.networkId ?? ""} nodeId={page.nodeId ?? ""} session={session} />
      {groups.map((g) => {
        const rows = g.rows.map(row).filter(Boolean);
        if (rows.length === 0) return null;
        return (
          <section key={g.key} data-testid={`chat-info-group-${g.key}`} style={{ borderTop: `1px solid ${c.border}`, paddingTop: 6, marginTop: 4 }}>
            {g.key === "profile" ? null : <div style={{ padding: "6px 16px 2px", fontSize: 11.5, fontWeight: 600, color: c.textMuted }}>{t(`chat.info.group.${g.key}`)}</div>}
            {rows}
          </section>
        );
      })}
    </div>
  );
}
