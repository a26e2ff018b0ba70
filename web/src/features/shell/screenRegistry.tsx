// The content of each screen, plugged in by name. The shell brings the
// screens it owns (the message centre, the Hub event feed); the root adds
// the others as their features land, and a name without an entry shows the
// empty state.
import { lazy, Suspense, type ReactNode } from "react";
import { AgentsList } from "#/features/agents/AgentsList";
import type { ListFilter } from "#/features/agents/listModel";
import { EventFeedScreen } from "#/features/logs/EventFeedScreen";
import type { HubConfig } from "#/hub/config";
import { fetchTasks } from "#/hub/tasks";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import type { AppLayout } from "./layout";
import { MessageCentre } from "./MessageCentre";
import type { ScreenName, ScreenState } from "./screenState";
import "./texts";

export interface ScreenContext {
  cfg: HubConfig;
  userId?: string;
  screen: ScreenState;
  setScreen(next: ScreenState): void;
  layout: AppLayout;
  // Where this screen's back action goes in this layout; null for none.
  back: ScreenState | null;
  openTask(taskId: string): void;
}

export type ScreenRenderer = (ctx: ScreenContext) => ReactNode;
export type ScreenRegistry = Partial<Record<ScreenName, ScreenRenderer>>;

export function BackBar({ onBack }: { onBack(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  return (
    <div style={{ padding: "10px 16px 0", flex: "none" }}>
      <button
        type="button"
        data-testid="screen-back"
        onClick={onBack}
        style={{
          display: "inline-flex",
          alignItems: "center",
          gap: 4,
          padding: "4px 10px 4px 6px",
          border: "none",
          borderRadius: 7,
          background: "transparent",
          color: c.textSecondary,
          fontFamily: UI_FONT_FAMILY,
          fontSize: 13,
          cursor: "pointer",
        }}
      >
        <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" aria-hidden>
          <path d="M15 5l-7 7 7 7" />
        </svg>
        {t("nav.back")}
      </button>
    </div>
  );
}

// The conversation loads on demand: its model and send path are not part of
// a window's first paint.
const WizardScreen = lazy(() => import("#/features/nodeWizard/WizardScreen").then((m) => ({ default: m.WizardScreen })));
const ChatScreen = lazy(() => import("#/features/chat/ChatScreen").then((m) => ({ default: m.ChatScreen })));
// So do the task board, the organisation, its members and the usage page.
const GuidedSetupScreen = lazy(() => import("#/features/guidedSetup/GuidedSetupScreen").then((m) => ({ default: m.GuidedSetupScreen })));
const TasksScreen = lazy(() => import("#/features/tasks/TasksScreen").then((m) => ({ default: m.TasksScreen })));
const OrgScreen = lazy(() => import("#/features/org/OrgScreen").then((m) => ({ default: m.OrgScreen })));
const UsageScreen = lazy(() => import("#/features/usage/UsageScreen").then((m) => ({ default: m.UsageScreen })));
const NodeToolsScreen = lazy(() => import("#/features/nodeFiles/NodeToolsScreen").then((m) => ({ default: m.NodeToolsScreen })));
// The node page comes with its own chunk, as the agents list opens it.
// The rail's scheduled tasks across the network's nodes.
const ScheduledScreen = lazy(() => import("#/features/schedules/ScheduledScreen").then((m) => ({ default: m.ScheduledScreen })));
const NodePage = lazy(() => import("#/features/nodePage/NodePage").then((m) => ({ default: m.NodePage })));
const PeopleRoute = lazy(() => import("#/features/people/PeopleRoute").then((m) => ({ default: m.PeopleRoute })));
const MembersScreen = lazy(() => import("#/features/members/MembersScreen").then((m) => ({ default: m.MembersScreen })));
// The server tab's administration screens and the Studio.
const VaultScreen = lazy(() => import("#/features/vault/VaultScreen").then((m) => ({ default: m.VaultScreen })));
const ProvidersScreen = lazy(() => import("#/features/providers/ProvidersScreen").then((m) => ({ default: m.ProvidersScreen })));
const VoiceModelEditor = lazy(() => import("#/features/voice/VoiceModelEditor").then((m) => ({ default: m.VoiceModelEditor })));
const StudioScreen = lazy(() => import("#/features/studio/StudioScreen").then((m) => ({ default: m.StudioScreen })));
const SkillsScreen = lazy(() => import("#/features/server/skills/SkillsScreen").then((m) => ({ default: m.SkillsScreen })));
const QuickCreateScreen = lazy(() => import("#/features/nodeCreate/QuickCreateScreen").then((m) => ({ default: m.QuickCreateScreen })));
const DaemonEntryScreen = lazy(() => import("#/features/server/daemonEntry/DaemonEntryScreen").then((m) => ({ default: m.DaemonEntryScreen })));
const OverviewScreen = lazy(() => import("#/features/server/overview/OverviewScreen").then((m) => ({ default: m.OverviewScreen })));

// The overview's status cards open the node list on their bucket; idle
// sessions have no filter of their own and show the whole list.
export function nodeListFilter(bucket: string | undefined): ListFilter | undefined {
  return bucket === "working" || bucket === "error" || bucket === "offline" ? { status: bucket } : undefined;
}

export const builtInScreens: ScreenRegistry = {
  // The Hub's node list is the agents list, opened wide in the server tab.
  serverNodes: ({ cfg, screen, setScreen }) =>
    screen.name === "serverNodes" ? (
      <div data-testid="server-nodes" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", width: "100%", maxWidth: 720, padding: "6px 12px 0" }}>
        <AgentsList
          key={`${cfg.serverUrl}|${cfg.networkId ?? ""}|${screen.filter ?? ""}`}
          cfg={cfg}
          filter={nodeListFilter(screen.filter)}
          onOpenChat={(alias) => setScreen({ name: "chat", alias })}
          onOpenDetail={(alias) => setScreen({ name: "serverNodeDetail", alias })}
          onOpenRuntimeLogin={(alias) => setScreen({ name: "nodeDetail", alias, focusCodexLogin: true })}
          onCreate={() => setScreen({ name: "picker" })}
        />
      </div>
    ) : null,
  serverNodeDetail: ({ cfg, screen, back, setScreen }) =>
    screen.name === "serverNodeDetail" ? (
      <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        {back ? <BackBar onBack={() => setScreen(back)} /> : null}
        <Suspense fallback={null}>
          <NodePage key={screen.alias} cfg={cfg} alias={screen.alias} mode="detail" />
        </Suspense>
      </div>
    ) : null,
  // The main window adds this computer's own services below it.
  serverDaemon: ({ cfg }) => (
    <div style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "22px 28px" }}>
      <Suspense fallback={null}>
        <DaemonEntryScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} />
      </Suspense>
    </div>
  ),
  hubTokens: ({ cfg }) => (
    <Suspense fallback={null}>
      <VaultScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} />
    </Suspense>
  ),
  hubEnv: ({ cfg }) => (
    <Suspense fallback={null}>
      <VaultScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} grantsOnly />
    </Suspense>
  ),
  hubProviders: ({ cfg }) => (
    <Suspense fallback={null}>
      <ProvidersScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} />
    </Suspense>
  ),
  hubVoice: ({ cfg }) => (
    <Suspense fallback={null}>
      <VoiceModelEditor key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} />
    </Suspense>
  ),
  studio: ({ cfg }) => (
    <Suspense fallback={null}>
      <StudioScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} />
    </Suspense>
  ),
  hubSkills: ({ cfg, screen }) => (
    <Suspense fallback={null}>
      <SkillsScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} initialTab={screen.name === "hubSkills" && screen.tab === "pending" ? "pending" : "all"} />
    </Suspense>
  ),
  server: ({ cfg, setScreen }) => (
    <Suspense fallback={null}>
      <OverviewScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} onOpen={setScreen} />
    </Suspense>
  ),
  chat: ({ cfg, screen, back, setScreen }) =>
    screen.name === "chat" ? (
      <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        {back ? <BackBar onBack={() => setScreen(back)} /> : null}
        <Suspense fallback={null}>
          <ChatScreen key={screen.alias} cfg={cfg} alias={screen.alias} focusTaskId={screen.focusTaskId} focusSilent={screen.focusSilent} onNavigate={setScreen} onOpenNodeInfo={() => setScreen({ name: "nodeInfo", alias: screen.alias })} />
        </Suspense>
      </div>
    ) : null,
  messages: ({ cfg }) => <MessageCentre cfg={cfg} />,
  wizard: ({ cfg, screen, setScreen }) =>
    screen.name === "wizard" ? (
      <Suspense fallback={null}>
        <WizardScreen
          key={`${cfg.serverUrl}|${cfg.networkId ?? ""}|${String(screen.daemon?.daemon_node_id ?? "")}`}
          cfg={cfg}
          daemonId={typeof screen.daemon?.daemon_node_id === "string" ? screen.daemon.daemon_node_id : ""}
          suggestedName={typeof screen.daemon?.suggested_name === "string" ? screen.daemon.suggested_name : undefined}
          onHosts={() => setScreen(screen.back ?? { name: "picker" })}
          onOpenNode={(alias) => setScreen({ name: "nodeDetail", alias })}
          onOpenAgents={() => setScreen({ name: "agents" })}
          onOpenHubProviders={() => setScreen({ name: "hubProviders", back: screen })}
        />
      </Suspense>
    ) : null,
  quickCreate: ({ cfg, screen, setScreen }) => (
    <Suspense fallback={null}>
      <QuickCreateScreen
        key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`}
        cfg={cfg}
        draft={screen.name === "quickCreate" ? screen.draft : undefined}
        onOpenChat={(alias) => setScreen({ name: "chat", alias })}
        onOpenPicker={(draft) => setScreen({ name: "picker", fromQuickCreate: draft })}
        onOpenWizard={(daemonId) => setScreen({ name: "wizard", daemon: { daemon_node_id: daemonId }, back: screen })}
      />
    </Suspense>
  ),
  scheduled: ({ cfg }) => (
    <Suspense fallback={null}>
      <ScheduledScreen cfg={cfg} />
    </Suspense>
  ),
  nodeDetail: ({ cfg, screen }) => (screen.name === "nodeDetail" ? <Suspense fallback={null}><NodePage key={screen.alias} cfg={cfg} alias={screen.alias} mode="detail" focus={screen.focusRules ? "rules" : screen.focusCodexLogin ? "model" : undefined} /></Suspense> : null),
  nodeInfo: ({ cfg, screen }) => (screen.name === "nodeInfo" ? <Suspense fallback={null}><NodePage key={screen.alias} cfg={cfg} alias={screen.alias} mode="info" /></Suspense> : null),
  // A person's or a group's conversation.
  dm: ({ cfg, userId, screen, openTask }) =>
    screen.name === "dm" ? <Suspense fallback={null}><PeopleRoute key={`dm:${screen.userId ?? screen.alias}`} cfg={cfg} userId={userId} screen={screen} onOpenTask={openTask} /></Suspense> : null,
  group: ({ cfg, userId, screen, openTask }) =>
    screen.name === "group" ? <Suspense fallback={null}><PeopleRoute key={`group:${screen.alias}`} cfg={cfg} userId={userId} screen={screen} onOpenTask={openTask} /></Suspense> : null,
  tasks: ({ cfg, setScreen }) => (
    <Suspense fallback={null}>
      <TasksScreen cfg={cfg} onOpenChat={(alias) => setScreen({ name: "chat", alias })} onOpenGuide={() => setScreen({ name: "guidedSetup" })} />
    </Suspense>
  ),
  guidedSetup: ({ cfg, setScreen }) => (
    <Suspense fallback={null}>
      <GuidedSetupScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} onClose={() => setScreen({ name: "tasks" })} onOpenBoard={() => setScreen({ name: "tasks" })} />
    </Suspense>
  ),
  // The rail's organisation tab: the department tree, agent placement and the chart.
  org: ({ cfg, layout, setScreen }) => (
    <Suspense fallback={null}>
      <OrgScreen cfg={cfg} narrow={layout === "phone"} onOpenChat={(alias) => setScreen({ name: "chat", alias })} />
    </Suspense>
  ),
  hubUsage: ({ cfg, layout }) => (
    <Suspense fallback={null}>
      <UsageScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} phone={layout === "phone"} />
    </Suspense>
  ),
  orgMembers: ({ cfg, userId }) => (
    <Suspense fallback={null}>
      <MembersScreen key={`${cfg.serverUrl}|${cfg.networkId ?? ""}`} cfg={cfg} userId={userId} />
    </Suspense>
  ),
  nodeTools: ({ cfg, screen, back, setScreen }) =>
    screen.name === "nodeTools" ? (
      <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column" }}>
        {back ? <BackBar onBack={() => setScreen(back)} /> : null}
        <Suspense fallback={null}>
          <NodeToolsScreen cfg={cfg} alias={screen.alias} nodeId={screen.nodeId ?? null} />
        </Suspense>
      </div>
    ) : null,
  logs: ({ cfg, back, setScreen, openTask }) => (
    <div style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", overflowY: "auto" }}>
      {back ? <BackBar onBack={() => setScreen(back)} /> : null}
      <EventFeedScreen
        cfg={cfg}
        username={cfg.username}
        fetchHistory={fetchTasks}
        onOpenChat={(alias, taskId) => setScreen(taskId ? { name: "chat", alias, focusTaskId: taskId } : { name: "chat", alias })}
        onOpenTask={openTask}
      />
    </div>
  ),
};
