// What the user-stream router needs around it until the application root
// exists: the direct conversation that is open (marked on the page's channel
// as the people-chat screen marks it) and the group rows that the
// conversation list keeps up to date from the group channel. The rows and the
// direct-message arrivals are written out, hidden, for the tests to read.
import { useEffect, useRef, useState } from "react";
import { setActiveDmPeer, subscribeGroupChat, subscribeHumanDm } from "#/hub/channels";
import type { HubConfig } from "#/hub/config";
import { applyGroupEvent, groupRows, type GroupRow } from "#/hub/conversationModels";
import { fetchConversationThreads } from "#/hub/groups";
import { UserStreamRouter } from "#/features/userStream/UserStreamRouter";

export interface UserStreamHostProps {
  cfg: HubConfig;
  userId?: string;
  // The user id of the person whose direct conversation is open.
  openPeer?: string;
}

const ignoreTask = () => {};

export function UserStreamHost({ cfg, userId, openPeer }: UserStreamHostProps) {
  const [rows, setRows] = useState<readonly GroupRow[]>([]);
  const [arrivals, setArrivals] = useState<string[]>([]);
  const shown = useRef<readonly GroupRow[]>([]);
  const latestCfg = useRef(cfg);
  useEffect(() => {
    latestCfg.current = cfg;
  });
  const { serverUrl, token, networkId = "" } = cfg;

  useEffect(() => {
    setActiveDmPeer(openPeer ?? null);
    return () => setActiveDmPeer(null);
  }, [openPeer]);

  useEffect(() => subscribeHumanDm((event) => setArrivals((list) => [...list, String(event.message_id ?? "")])), []);

  useEffect(() => {
    let alive = true;
    const show = (next: readonly GroupRow[]) => {
      shown.current = next;
      setRows(next);
    };
    const reload = () =>
      fetchConversationThreads(latestCfg.current, networkId).then(
        ({ groupThreads }) => alive && show(groupRows(groupThreads ?? [])),
        () => {},
      );
    void reload();
    const off = subscribeGroupChat((event) => {
      const next = applyGroupEvent(shown.current, event);
      // A group the list does not know yet: read the list again.
      if (next === null) void reload();
      else show(next);
    });
    return () => {
      alive = false;
      off();
    };
  }, [serverUrl, token, networkId]);

  return (
    <>
      <div hidden data-testid="user-stream-host" data-open-peer={openPeer ?? ""}>
        <ul>
          {rows.map((row) => (
            <li key={row.group_id} data-testid="group-row" data-group-id={row.group_id} data-unread={row.unread}>
              {row.preview?.text ?? ""}
            </li>
          ))}
        </ul>
        <ul>
          {arrivals.map((id, i) => (
            <li key={`${i}:${id}`} data-testid="dm-arrival">
              {id}
            </li>
          ))}
        </ul>
      </div>
      <UserStreamRouter cfg={cfg} userId={userId} onOpenTask={ignoreTask} />
    </>
  );
}
