// The Hub's search beside the board's own: it reaches tasks the board does
// not hold (older than the list's cap, or held only as summaries without
// their description), which are shown after the local matches.
import { useCallback, useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { searchRequirementsOnHub } from "#/hub/requirements/client";
import type { Task } from "#/hub/requirements/rows";
import { fnv1a } from "#/hub/caches/fnv";
import { seqQuery } from "../store/search";

// Which tasks the board holds, as one short text: equal for the same set in
// any order, different once a refresh adds or drops a task. Field changes
// leave it alone, so an edit does not restart the Hub's search.
export function searchSetKey(items: readonly Pick<Task, "id">[]): string {
  const ids = items.map((t) => t.id).sort();
  return `${ids.length}:${fnv1a(ids.join("\n"))}`;
}

// Rows of the Hub's answer that the local search could not have found,
// each once, in the Hub's order.
export function hubExtras(items: readonly Task[], localMatches: ReadonlySet<string>, hubRows: readonly Task[]): Task[] {
  const held = new Map(items.map((t) => [t.id, t]));
  const seen = new Set<string>();
  const out: Task[] = [];
  for (const row of hubRows) {
    if (seen.has(row.id) || localMatches.has(row.id)) continue;
    seen.add(row.id);
    const mine = held.get(row.id);
    if (mine && !(mine.summary && mine.description === undefined)) continue;
    out.push(row);
  }
  return out;
}

export type HubSearchStatus = "idle" | "searching" | "error" | "done";

export interface HubSearch {
  rows: Task[];
  status: HubSearchStatus;
  more: boolean;
  loadMore(): void;
  retry(): void;
}

type SearchFn = typeof searchRequirementsOnHub;

// One search per query and searched set: a newer query, or a refresh that
// changed which tasks the board holds, starts again from the first page and
// drops the older search's answers; pages are added in order and
// deduplicated by id.
export function useHubSearch(cfg: HubConfig, q: string, enabled: boolean, includeArchived: boolean, membership = "", search: SearchFn = searchRequirementsOnHub): HubSearch {
  const [state, setState] = useState<{ key: string; rows: Task[]; next: string | null; status: HubSearchStatus }>({ key: "", rows: [], next: null, status: "idle" });
  const [attempt, setAttempt] = useState(0);
  const turn = useRef(0);
  const query = q.trim();
  const key = enabled && query ? `${query}\n${includeArchived ? 1 : 0}\n${membership}` : "";

  const page = useCallback(
    (cursor: string | undefined, rows: Task[], mine: number) => {
      const seq = seqQuery(query);
      search(cfg, query, { cursor, includeArchived, ...(seq !== null ? { seq } : {}) }).then(
        (answer) => {
          if (mine !== turn.current) return;
          const ids = new Set(rows.map((r) => r.id));
          setState({ key, rows: [...rows, ...answer.rows.filter((r) => !ids.has(r.id))], next: answer.next, status: "done" });
        },
        () => {
          if (mine === turn.current) setState((s) => ({ ...s, key, status: "error" }));
        },
      );
    },
    // The config is read at the time of the call; a new account remounts the screen.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [key, search],
  );

  useEffect(() => {
    // Until the first page answers, a new key reads as searching (below).
    const mine = ++turn.current;
    if (key) page(undefined, [], mine);
  }, [key, attempt, page]);

  const current = state.key === key ? state : { rows: [], next: null, status: key ? ("searching" as const) : ("idle" as const) };
  return {
    rows: current.rows,
    status: current.status,
    more: current.next !== null,
    loadMore: () => {
      if (state.key !== key || !state.next || state.status === "searching") return;
      setState((s) => ({ ...s, status: "searching" }));
      page(state.next, state.rows, turn.current);
    },
    retry: () => {
      setState((s) => ({ ...s, status: "searching" }));
      setAttempt((n) => n + 1);
    },
  };
}
