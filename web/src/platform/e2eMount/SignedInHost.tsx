// The signed-in view as a window shows it (the agents list with its tabs,
// needs-you panel and people beside the screen), with the screen record
// written out for the tests to read.
import { useState } from "react";
import { SignedInView } from "#/features/app/SignedInView";
import type { ScreenState } from "#/features/shell/screenState";
import type { HubConfig } from "#/hub/config";

export function SignedInHost({ cfg, screen: first }: { cfg: HubConfig; screen?: ScreenState }) {
  const [screen, setScreen] = useState<ScreenState>(first ?? { name: "agents" });
  return (
    <>
      <output hidden data-testid="shell-screen" data-name={screen.name}>
        {JSON.stringify(screen)}
      </output>
      <SignedInView cfg={cfg} screen={screen} setScreen={setScreen} inMainWindow={false} />
    </>
  );
}
