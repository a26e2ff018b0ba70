// One screen's content, keyed by its subject so that another subject of the
// same screen starts afresh.
import { EmptyState } from "./EmptyState";
import { FirstMessageRoute } from "./FirstMessageRoute";
import { DraftPlace } from "./layoutDrafts";
import type { ScreenContext, ScreenRegistry } from "./screenRegistry";
import { screenSubjectKey } from "./screenState";
import { agentScopeKey } from "./warmResume";

export function ShellContent({ ctx, screens, agentsEmpty }: { ctx: ScreenContext; screens: ScreenRegistry; agentsEmpty: boolean }) {
  const render = screens[ctx.screen.name];
  const subject = screenSubjectKey(ctx.screen);
  return (
    <div key={subject} data-testid="shell-content" data-screen={ctx.screen.name} style={{ flex: 1, minHeight: 0, minWidth: 0, display: "flex", flexDirection: "column" }}>
      <DraftPlace place={`${agentScopeKey(ctx.cfg)}\u0000${subject}`}>{render ? render(ctx) : agentsEmpty ? <FirstMessageRoute /> : <EmptyState />}</DraftPlace>
    </div>
  );
}
