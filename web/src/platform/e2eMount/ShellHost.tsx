// The account shell with the screen record the root will own: held here,
// and written out for the tests to read.
import { useState } from "react";
import { AccountShell } from "#/features/shell/AccountShell";
import type { ScreenState } from "#/features/shell/screenState";
import type { HubConfig } from "#/hub/config";
import { DesktopTour } from "#/features/tour/DesktopTour";

export interface ShellHostProps {
  cfg: HubConfig;
  screen?: ScreenState;
  taskBadge?: number;
  agentsEmpty?: boolean;
  weakPassword?: boolean;
  inMainWindow?: boolean;
  newUser?: boolean;
}

export function ShellHost({ cfg, screen: first, taskBadge, agentsEmpty, weakPassword, inMainWindow = true, newUser = false }: ShellHostProps) {
  const [screen, setScreen] = useState<ScreenState>(first ?? { name: "agents" });
  return (
    <>
      <output hidden data-testid="shell-screen" data-name={screen.name}>
        {JSON.stringify(screen)}
      </output>
      <AccountShell
        cfg={cfg}
        screen={screen}
        setScreen={setScreen}
        inMainWindow={inMainWindow}
        taskBadge={taskBadge}
        agentsEmpty={agentsEmpty}
        weakPassword={weakPassword}
        tour={<DesktopTour cfg={cfg} page={screen.name} newUser={newUser} onOpenSection={(name) => setScreen({ name } as ScreenState)} />}
      />
    </>
  );
}
