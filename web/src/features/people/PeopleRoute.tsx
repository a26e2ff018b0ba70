// The registry's entry for the person and group screens: a person named only
// by user name (a needs-you item) is looked up among the network's people.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHumans } from "#/hub/dm";
import { PeopleChatScreen, type PeopleTarget } from "./PeopleChatScreen";

export interface PeopleRouteProps {
  cfg: HubConfig;
  userId?: string;
  screen: { name: "dm"; alias: string; userId?: string; displayName?: string } | { name: "group"; alias: string; groupName?: string };
  onOpenTask(taskId: string): void;
}

export function PeopleRoute({ cfg, userId, screen, onOpenTask }: PeopleRouteProps) {
  const networkId = cfg.networkId ?? "";
  const [target, setTarget] = useState<PeopleTarget | null>(() =>
    screen.name === "group"
      ? { kind: "group", groupId: screen.alias, name: screen.groupName }
      : screen.userId
        ? { kind: "dm", userId: screen.userId, username: screen.alias, displayName: screen.displayName }
        : null,
  );
  useEffect(() => {
    if (target || screen.name !== "dm") return;
    let live = true;
    fetchHumans(cfg, networkId).then(
      (people) => {
        const person = people.find((p) => p.username === screen.alias || p.user_id === screen.alias);
        if (live && person) setTarget({ kind: "dm", userId: person.user_id, username: person.username ?? screen.alias, displayName: person.display_name });
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [cfg, networkId, screen, target]);
  if (!target) return null;
  return <PeopleChatScreen cfg={cfg} networkId={networkId} selfUserId={userId} target={target} onOpenTask={onOpenTask} />;
}
