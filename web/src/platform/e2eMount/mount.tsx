// Screens that the application root does not mount yet, shown by the browser
// tests: each name renders into a slot of its own in place of the
// placeholder, with the props the test passes, and `mount` resolves once the
// feature's effects have run (its streams and reads are started). Mounting a
// name again replaces what it showed; other names stay, so a notice can be
// shown over a screen.
import { StrictMode, useEffect, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { ChatScreen } from "#/features/chat/ChatScreen";
import { VoiceSettings } from "#/features/voice/VoiceSettings";
import { EventFeedScreen } from "#/features/logs/EventFeedScreen";
import { asHubConfig, type HubConfig } from "#/platform/hubConfig";
import { fetchTasks } from "#/hub/tasks";
import type { ScreenState } from "#/features/shell/screenState";
import { AvatarPage } from "#/features/avatar/AvatarPage";
import { EntryHost } from "./EntryHost";
import { ShellHost } from "./ShellHost";
import { SignedInHost } from "./SignedInHost";
import { UserStreamHost } from "./UserStreamHost";
import { TrayAccountHost } from "./TrayAccountHost";
import { Modal } from "#/ui/Modal";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { ChangelogPage } from "#/features/changelog/ChangelogPage";
import { UpdateCheckRow } from "#/features/update/UpdateCheckRow";
import { MarkdownReplyHost } from "./MarkdownReplyHost";
import { RichDescriptionHost } from "./RichDescriptionHost";
import { ChangePasswordPage } from "#/features/account/ChangePasswordPage";
import { DevicesPage } from "#/features/account/DevicesPage";
import { TasksScreen } from "#/features/tasks/TasksScreen";
import { OrgScreen } from "#/features/org/OrgScreen";
import { BatchGrantsHost, type BatchGrantsHostProps } from "./BatchGrantsHost";

type Props = Record<string, unknown>;

function configOf(props: Props): HubConfig {
  const cfg = asHubConfig(props.cfg);
  if (!cfg) throw new Error("mount: props.cfg needs serverUrl and token");
  return cfg;
}

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);

async function takeOverAccount(cfg: HubConfig): Promise<void> {
  const hooks = (window as unknown as { __RAVO_E2E__?: { session?: () => { accountEdited(id: string): Promise<void> } | null } }).__RAVO_E2E__;
  const session = hooks?.session?.();
  if (session && cfg.profileId) await session.accountEdited(cfg.profileId);
}

const features: Record<string, (props: Props) => ReactNode> = {
  // The settings page of the user's own avatar.
  avatar: (props) => <AvatarPage cfg={configOf(props)} />,
  // props.screen: "firstRun" (default), "login" or "loading".
  entry: (props) => <EntryHost {...props} />,
  voiceSettings: (props) => <VoiceSettings cfg={configOf(props)} />,
  chat: (props) => <ChatScreen cfg={configOf(props)} alias={text(props.alias) ?? ""} networkId={text(props.networkId)} focusTaskId={text(props.focusTaskId)} />,
  tasks: (props) => <TasksScreen cfg={configOf(props)} />,
  // props.tab: "tree" (default), "showcase", "matrix" or "map".
  org: (props) => <OrgScreen cfg={configOf(props)} initialTab={props.tab === "showcase" || props.tab === "matrix" || props.tab === "map" ? props.tab : "tree"} narrow={props.narrow === true} onOpenChat={() => undefined} />,
  // The conversation list in a sidebar's width beside an empty pane.
  eventFeed: (props) => <EventFeedScreen cfg={configOf(props)} username={text(props.username)} fetchHistory={fetchTasks} />,
  shell: (props) => (
    <ShellHost
      cfg={configOf(props)}
      screen={props.screen as ScreenState | undefined}
      taskBadge={typeof props.taskBadge === "number" ? props.taskBadge : undefined}
      agentsEmpty={props.agentsEmpty === true}
      weakPassword={props.weakPassword === true}
      inMainWindow={props.inMainWindow !== false}
      newUser={props.newUser === true}
    />
  ),
  signedIn: (props) => <SignedInHost cfg={configOf(props)} screen={props.screen as ScreenState | undefined} />,
  trayAccount: (props) => (
    <TrayAccountHost cfg={configOf(props)} username={text(props.username) ?? ""} intervalMs={typeof props.intervalMs === "number" ? props.intervalMs : 10000} />
  ),
  // As the settings frame's page body lays them out.
  changelog: () => (
    <SettingsPageFrame>
      <ChangelogPage />
    </SettingsPageFrame>
  ),
  updateRow: () => (
    <SettingsPageFrame>
      <UpdateCheckRow />
    </SettingsPageFrame>
  ),
  // props.reply: the agent's Markdown; props.question: the user's message.
  markdownReply: (props) => <MarkdownReplyHost alias={text(props.alias) ?? "agent"} question={text(props.question) ?? ""} reply={text(props.reply) ?? ""} />,
  richDescription: (props) => <RichDescriptionHost value={text(props.value) ?? ""} />,
  // The account pages before the settings window holds them; a changed
  // token is taken over by this window's session when it has one.
  changePassword: (props) => <ChangePasswordPage cfg={configOf(props)} onAccountChanged={takeOverAccount} />,
  devices: (props) => <DevicesPage cfg={configOf(props)} />,
  modal: (props) => (props.open === false ? null : <Modal label="e2e">{text(props.text) ?? ""}</Modal>),
  // props.keys: vault keys; props.targets: [{nodeId, alias, kind}].
  batchGrants: (props) => <BatchGrantsHost cfg={configOf(props)} keys={props.keys as string[]} targets={props.targets as BatchGrantsHostProps["targets"]} />,
  userStream: (props) => <UserStreamHost cfg={configOf(props)} userId={text(props.userId)} openPeer={text(props.openPeer)} />,
};

function SettingsPageFrame({ children }: { children: ReactNode }) {
  return (
    <div style={{ flex: 1, minHeight: "100%", boxSizing: "border-box", padding: "24px 32px", background: theme.colors.bg, color: theme.colors.text, fontFamily: UI_FONT_FAMILY }}>
      <div style={{ maxWidth: 720, margin: "0 auto" }}>{children}</div>
    </div>
  );
}

const mountNames = Object.keys(features);

// A parent's effects run after its children's: this one marks the subtree
// as mounted.
function Mounted({ children, onMounted }: { children: ReactNode; onMounted: () => void }) {
  useEffect(onMounted, [onMounted]);
  return children;
}

const roots = new Map<string, Root>();

function slotFor(name: string): HTMLElement {
  let page = document.getElementById("e2e-mount");
  if (!page) {
    // The document's own rule lays #root out as flex, over `hidden`.
    document.getElementById("root")?.style.setProperty("display", "none");
    page = document.createElement("div");
    page.id = "e2e-mount";
    page.style.cssText = "position: absolute; inset: 0; display: flex; flex-direction: column; overflow: auto;";
    document.body.appendChild(page);
  }
  let slot = page.querySelector<HTMLElement>(`[data-e2e-mount="${name}"]`);
  if (!slot) {
    slot = document.createElement("div");
    slot.dataset.e2eMount = name;
    // The slot adds no box: the feature lays itself out in the page.
    slot.style.display = "contents";
    page.appendChild(slot);
  }
  return slot;
}

export function mount(name: string, props: Props = {}): Promise<void> {
  const feature = Object.hasOwn(features, name) ? features[name] : undefined;
  if (!feature) return Promise.reject(new Error(`mount: unknown name ${name} (known: ${mountNames.join(", ")})`));
  let element: ReactNode;
  try {
    element = feature(props);
  } catch (error) {
    return Promise.reject(error);
  }
  roots.get(name)?.unmount();
  const root = createRoot(slotFor(name));
  roots.set(name, root);
  return new Promise((resolve) => {
    root.render(
      <StrictMode>
        <Mounted onMounted={resolve}>{element}</Mounted>
      </StrictMode>,
    );
  });
}
