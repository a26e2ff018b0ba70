// The body of the task screen for a view other than the board.
import type { HubConfig } from "#/hub/config";
import type { Column } from "#/hub/requirements/values/column";
import { CalendarView } from "./calendar/CalendarView";
import { DashboardView } from "./dashboard/DashboardView";
import { GanttView } from "./gantt/GanttView";
import { GanttWeeks } from "./gantt/GanttWeeks";
import { ListView } from "./list/ListView";
import type { ViewProps } from "./viewProps";
import type { ViewSection } from "./ViewSwitcher";

export function TaskViewBody({ view, onTagCell, cfg, ...props }: ViewProps & { view: Exclude<ViewSection, "board">; cfg?: HubConfig; onTagCell(tag: string | null, status: Column): void }) {
  if (view === "list") return <ListView {...props} />;
  if (view === "gantt") return props.phone ? <GanttWeeks {...props} /> : <GanttView {...props} />;
  if (view === "calendar") return <CalendarView {...props} />;
  return <DashboardView {...props} cfg={cfg} onTagCell={onTagCell} />;
}
