// Every step of the desktop tour and what it lights up (its card's texts are
// in stepTexts.ts). A target is found by the test id that its screen gives
// the control, so a renamed id silently drops the step; the id check beside
// this file fails the build instead.
export type StepKey =
  | "local"
  | "team"
  | "address"
  | "account"
  | "signup"
  | "signin"
  | "join"
  | "agents"
  | "find"
  | "tabs"
  | "add"
  | "create"
  | "invite"
  | "example"
  | "open"
  | "failure"
  | "repair"
  | "computer"
  | "connect"
  | "tool"
  | "name"
  | "confirm"
  | "host"
  | "runtime"
  | "refresh"
  | "retry"
  | "offline"
  | "model"
  | "write"
  | "file"
  | "send"
  | "tasks"
  | "providers"
  | "tokens"
  | "env"
  | "settings";

export interface TourStep {
  key: StepKey;
  // A CSS selector over test ids.
  target: string;
  // The test id the selector names (a prefix for the row and card steps).
  testId: string;
}

const byId = (id: string) => `[data-testid="${id}"]`;

// Where Hub steps point when their own section is not on screen.
export const RAIL_SERVER_TARGET = byId("rail-server");
export const TOUR_HELP_ID = "desktop-tour-help";
export const TOUR_HELP_TARGET = byId(TOUR_HELP_ID);

export const HUB_STEPS: ReadonlySet<StepKey> = new Set<StepKey>(["providers", "tokens", "env"]);

const rows: Array<[StepKey, string, string?]> = [
  ["local", "entry-local"],
  ["team", "entry-remote"],
  ["address", "entry-address"],
  ["account", "entry-username"],
  ["signup", "entry-username"],
  ["signin", "entry-submit"],
  ["join", "entry-submit"],
  ["agents", "rail-agents"],
  ["find", "agents-search"],
  ["tabs", "conversation-tabs"],
  ["add", "agents-create-node"],
  ["create", "setup-add-agent"],
  ["invite", "setup-refresh-agents"],
  ["example", "setup-template-entry"],
  ["open", "agent-row-", '[data-testid^="agent-row-"][aria-selected="true"]'],
  ["failure", "local-daemon-initial-failure"],
  ["repair", "local-daemon-retry-inplace"],
  ["computer", "quick-create-host-row"],
  ["connect", "quick-create-start-local-daemon"],
  ["tool", "quick-create-runtime-list"],
  ["name", "quick-create-name-input"],
  ["confirm", "quick-create-submit"],
  ["host", "daemon-card-", '[data-testid^="daemon-card-"]:not([disabled])'],
  ["runtime", "picker-runtime-filters"],
  ["refresh", "picker-empty-refresh"],
  ["retry", "picker-retry"],
  ["offline", "picker-refresh"],
  ["model", "composer-model-entry"],
  ["write", "desktop-composer-card", '[data-testid="desktop-composer-card"] textarea'],
  ["file", "composer-desktop-plus"],
  ["send", "desktop-composer-send"],
  ["tasks", "rail-tasks"],
  ["providers", "server-nav-hubProviders"],
  ["tokens", "server-nav-hubTokens"],
  ["env", "server-nav-hubEnv"],
  ["settings", "rail-settings"],
];

export const TOUR_STEPS: Readonly<Record<StepKey, TourStep>> = Object.fromEntries(
  rows.map(([key, testId, target]) => [key, { key, testId, target: target ?? byId(testId) }]),
) as Record<StepKey, TourStep>;

export const STEP_KEYS: readonly StepKey[] = rows.map(([key]) => key);
