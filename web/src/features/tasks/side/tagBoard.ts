// The task board as tag operations see it, for one account's scope, and
// the tag colour cycle.
import type { HubConfig } from "#/hub/config";
import type { Task } from "#/hub/requirements/rows";
import type { TagCatalog } from "#/hub/requirements/tagCatalog";
import { fetchTagCatalog } from "#/hub/requirements/tags";
import { bumpWriteGeneration, patchTaskBoard, setTaskFilter, taskBoardState, updateTaskItems } from "../store/boardStore";
import { PROJECT_COLORS } from "./projectRules";
import { setSideCatalog, sideCatalogState } from "./sideCatalog";
import type { TagBoard } from "./tagActions";

export function boardFor(cfg: HubConfig, scope: string): TagBoard<Task> {
  return {
    bumpWriteGeneration,
    updateItems: (fn) => void updateTaskItems(scope, fn),
    filterTag: () => (taskBoardState().scope === scope ? taskBoardState().filter.tag : ""),
    setFilterTag: (tag, descendants) => {
      const now = taskBoardState();
      if (now.scope === scope) setTaskFilter(scope, { ...now.filter, tag, tagDescendants: descendants, untagged: false });
    },
    catalog: () => (sideCatalogState().scope === scope ? sideCatalogState().catalog : null),
    setCatalog: (catalog: TagCatalog) => {
      setSideCatalog(scope, catalog);
      patchTaskBoard(scope, { tagCatalog: catalog.tags });
    },
    reloadCatalog: () => fetchTagCatalog(cfg),
  };
}

// Tag colours cycle through the project palette, then back to none.
export const nextTagColor = (current: string | null): string | null => {
  if (current === null) return PROJECT_COLORS[0];
  const at = PROJECT_COLORS.indexOf(current as (typeof PROJECT_COLORS)[number]);
  return at < 0 || at === PROJECT_COLORS.length - 1 ? null : PROJECT_COLORS[at + 1];
};
