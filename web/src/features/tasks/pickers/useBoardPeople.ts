// The network's assignable people and the signed-in user's id, read once
// per board scope into the board store, where the pickers, the quick filters
// and the bulk bar find them.
import { useEffect, useState } from "react";
import { fetchAuthMe } from "#/hub/account/authMe";
import type { HubConfig } from "#/hub/config";
import { listRequirementPeople } from "#/hub/requirements/people";
import { taskBoard, useTaskBoard } from "../store/boardStore";

export type PeopleStatus = "loading" | "ready" | "failed";

export function useBoardPeople(cfg: HubConfig, scope: string): { status: PeopleStatus; retry(): void } {
  const [turn, setTurn] = useState(0);
  const [failed, setFailed] = useState<string | null>(null);
  const held = useTaskBoard((s) => s.scope === scope && s.people.length > 0);
  useEffect(() => {
    if (taskBoard.get().scope === scope && taskBoard.get().people.length && turn === 0) return;
    let live = true;
    void fetchAuthMe(cfg).then(
      (me) => {
        const id = me.user?.user_id;
        if (live && typeof id === "string" && id) taskBoard.patch(scope, { meId: id });
      },
      () => {},
    );
    listRequirementPeople(cfg).then(
      (people) => {
        taskBoard.patch(scope, { people });
      },
      () => {
        if (live) setFailed(scope);
      },
    );
    return () => {
      live = false;
    };
    // The scope names every field of the account the reads use.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scope, turn]);
  const status: PeopleStatus = held ? "ready" : failed === scope ? "failed" : "loading";
  return {
    status,
    retry: () => {
      setFailed(null);
      setTurn((n) => n + 1);
    },
  };
}
