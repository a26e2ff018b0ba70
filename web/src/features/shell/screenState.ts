// The one screen record of a window. There is no router and no stack: every
// move replaces the record, and "back" is a fixed target per screen (nav.ts).

// What quick creation had typed when it sent the user to sign in; handed
// back to quick creation unread by the shell.
export type QuickCreateDraft = Readonly<Record<string, unknown>>;

// The daemon a creation wizard creates on, as the host picker hands it over.
export type WizardDaemon = Readonly<Record<string, unknown>>;

// A request to open one scheduled task; `seq` makes two requests for the
// same task distinct, so the screen starts afresh for each.
export interface ScheduledOpenRequest {
  readonly seq: number;
  readonly [field: string]: unknown;
}

export type HubSkillsTab = "published" | "pending";

export type ScreenState =
  | { readonly name: "login"; readonly fromQuickCreate?: QuickCreateDraft }
  | { readonly name: "agents"; readonly filter?: string }
  | {
      readonly name: "chat";
      readonly alias: string;
      readonly networkId?: string;
      readonly daemonMgmt?: boolean;
      readonly focusTaskId?: string;
      readonly focusSilent?: boolean;
    }
  | { readonly name: "dm"; readonly alias: string; readonly userId?: string; readonly displayName?: string; readonly avatarUrl?: string }
  | { readonly name: "group"; readonly alias: string; readonly groupName?: string }
  | { readonly name: "nodeInfo"; readonly alias: string; readonly daemonMgmt?: boolean }
  | { readonly name: "nodeDetail"; readonly alias: string; readonly focusRules?: boolean; readonly focusCodexLogin?: boolean }
  | { readonly name: "guidedSetup"; readonly preferTemplates?: boolean }
  // Opened from quick creation: a pick or a step back returns its draft.
  | { readonly name: "picker"; readonly fromQuickCreate?: QuickCreateDraft }
  | { readonly name: "quickCreate"; readonly draft?: QuickCreateDraft }
  | { readonly name: "wizard"; readonly daemon?: WizardDaemon; readonly back?: ScreenState }
  | { readonly name: "tasks" }
  | { readonly name: "taskDetail"; readonly taskId: string }
  | { readonly name: "scheduled"; readonly open?: ScheduledOpenRequest; readonly back?: ScreenState }
  | { readonly name: "org" }
  | { readonly name: "messages" }
  | { readonly name: "studio" }
  | { readonly name: "settings" }
  | { readonly name: "server" }
  | { readonly name: "serverPending"; readonly tab?: string }
  | { readonly name: "serverDaemon" }
  | { readonly name: "serverNodes"; readonly filter?: string }
  | { readonly name: "serverNodeDetail"; readonly alias: string }
  | { readonly name: "logs" }
  | { readonly name: "hubUsage" }
  | { readonly name: "orgMembers" }
  | { readonly name: "hubProviders"; readonly back?: ScreenState }
  | { readonly name: "hubEnv" }
  | { readonly name: "hubVoice" }
  | { readonly name: "hubSkills"; readonly tab?: HubSkillsTab }
  | { readonly name: "hubTokens"; readonly back?: ScreenState }
  // A node's files, logs, rules and skills, until the node page carries them.
  | { readonly name: "nodeTools"; readonly alias: string; readonly nodeId?: string; readonly back?: ScreenState };

export type ScreenName = ScreenState["name"];
export type ScreenOf<N extends ScreenName> = Extract<ScreenState, { name: N }>;

// Every name once; a name added to the union without a row here fails tsc.
const NAME_ROWS: Record<ScreenName, true> = {
  login: true,
  agents: true,
  chat: true,
  dm: true,
  group: true,
  nodeInfo: true,
  nodeDetail: true,
  guidedSetup: true,
  picker: true,
  quickCreate: true,
  wizard: true,
  tasks: true,
  taskDetail: true,
  scheduled: true,
  org: true,
  messages: true,
  studio: true,
  settings: true,
  server: true,
  serverPending: true,
  serverDaemon: true,
  serverNodes: true,
  serverNodeDetail: true,
  logs: true,
  hubUsage: true,
  orgMembers: true,
  hubProviders: true,
  hubEnv: true,
  hubVoice: true,
  hubSkills: true,
  hubTokens: true,
  nodeTools: true,
};
export const SCREEN_NAMES = Object.keys(NAME_ROWS) as readonly ScreenName[];

export const AGENT_PANE_SCREENS: ReadonlySet<ScreenName> = new Set(["agents", "chat", "dm", "group"]);

export const SERVER_FAMILY: ReadonlySet<ScreenName> = new Set([
  "server",
  "serverPending",
  "serverDaemon",
  "serverNodes",
  "serverNodeDetail",
  "logs",
  "picker",
  "wizard",
  "hubSkills",
  "hubTokens",
  "hubEnv",
  "hubVoice",
  "hubProviders",
  "hubUsage",
  "orgMembers",
  "nodeTools",
]);

export const PHONE_LEAF_SCREENS: ReadonlySet<ScreenName> = new Set([
  "login",
  "chat",
  "dm",
  "group",
  "nodeInfo",
  "nodeDetail",
  "picker",
  "wizard",
  "guidedSetup",
  "taskDetail",
  "logs",
  "serverDaemon",
  "hubTokens",
  "hubEnv",
  "hubVoice",
  "hubProviders",
  "hubUsage",
  "orgMembers",
  "nodeTools",
]);

export const isScreenName = (value: unknown): value is ScreenName => typeof value === "string" && Object.hasOwn(NAME_ROWS, value);

// The identity of what a screen shows: two records with the same subject
// keep the content mounted, another subject starts it afresh.
export function screenSubjectKey(screen: ScreenState): string {
  switch (screen.name) {
    case "chat":
      return `chat:${screen.alias}`;
    case "dm":
      return `dm:${screen.userId ?? screen.alias}`;
    case "group":
      return `group:${screen.alias}`;
    case "scheduled":
      return screen.open ? `scheduled:${screen.open.seq}` : "scheduled";
    case "nodeInfo":
    case "nodeDetail":
    case "serverNodeDetail":
    case "nodeTools":
      return `${screen.name}:${screen.alias}`;
    case "taskDetail":
      return `taskDetail:${screen.taskId}`;
    default:
      return screen.name;
  }
}
