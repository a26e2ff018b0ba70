// One screen's content, keyed by its subject so that another subject of the
// same screen starts afresh.
import { EmptyState } from "./EmptyState";
import { FirstMessageRoute } from "./FirstMessageRoute";
import type { ScreenContext, ScreenRegistry } from "./screenRegistry";
import { screenSubjectKey } from "./screenState";

export function ShellContent({ ctx, screens, agentsEmpty }: { ctx: ScreenContext; screens: ScreenRegistry; agentsEmpty: boolean }) {
  const render = screens[ctx.screen.name];
  return (
    <div key={screenSubjectKey(ctx.screen)} data-testid="shell-content" data-screen={ctx.screen.name} style={{ flex: 1, minHeight: 0, minWidth: 0, display: "flex", flexDirection: "column" }}>
      {render ? render(ctx) : agentsEmpty ? <FirstMessageRoute /> : <EmptyState />}
    </div>
  );
}
