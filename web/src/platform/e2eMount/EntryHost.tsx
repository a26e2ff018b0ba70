// The entry screens and the loading view in a given state, on the frame
// window's own background: what the root shows, without driving a session
// into a state that lasts only as long as a native call.
import type { ReactNode } from "react";
import { frameGlow } from "#/features/app/frameGlow";
import { LoadingView } from "#/features/app/LoadingView";
import { FirstRunScreen, type FirstRunStage } from "#/features/entry/FirstRunScreen";
import { LoginScreen, type LoginScreenInitial, type ReauthProfile } from "#/features/entry/LoginScreen";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";

type Props = Record<string, unknown>;
const nothing = () => {};
const never = () => new Promise<void>(() => {});

function Frame({ children }: { children: ReactNode }) {
  const c = theme.colors;
  return (
    <div style={{ flex: 1, display: "flex", minWidth: 0, minHeight: 0, backgroundColor: c.bg, backgroundImage: frameGlow(c.glow), fontFamily: UI_FONT_FAMILY, color: c.text }}>
      {children}
    </div>
  );
}

const FirstRunHost = (props: Props) => (
  <Frame>
    <FirstRunScreen busy={props.busy === true} stage={(props.stage as FirstRunStage | undefined) ?? null} error={typeof props.error === "string" ? props.error : ""} onStartLocal={nothing} onRemote={nothing} />
  </Frame>
);

const LoginHost = (props: Props) => (
  <Frame>
    <LoginScreen
      onSignIn={never}
      reauthProfile={(props.reauthProfile as ReauthProfile | undefined) ?? null}
      expired={typeof props.expired === "boolean" ? props.expired : undefined}
      onCancelReauth={props.reauthProfile ? never : undefined}
      onCancelAdd={props.adding === true ? nothing : undefined}
      onBackToLocal={props.backToLocal === true ? nothing : undefined}
      initial={props.initial as LoginScreenInitial | undefined}
    />
  </Frame>
);

// One slot for all three, so that each replaces the one before. The loading
// view is transparent, as while a window restores: the boot colour shows.
export function EntryHost(props: Props) {
  if (props.screen === "loading") return <LoadingView />;
  return props.screen === "login" ? <LoginHost {...props} /> : <FirstRunHost {...props} />;
}
