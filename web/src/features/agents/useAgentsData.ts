// The agents list's reads: status every 10 s (the unread half of that cadence
// is the shell's unread feed), nodes and the organisation every 60 s, and in
// the desktop shell the nodes of this machine. Every answer lands only in the
// scope it was fetched for.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes, type HubNode, type HubSession } from "#/hub/nodes/cache";
import { fetchOrg } from "#/hub/org/departments";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchStatus, takeStatusPrefetch } from "#/hub/status";
import { activateLocalIpcScope } from "#/local/ipc";
import { listAuthorizedLocalNodes, mergeOfflineAuthorizedSessions, syncAuthorizedLocalNodes } from "#/local/logs";
import { activateLocalNodesScope, getLocalNodesSnapshot, isLocalNodeForScope, localNodeCountForScope, subscribeLocalNodes } from "#/local/nodes";
import { localNodeLogsScope } from "#/local/scope";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { profileFiles } from "#/platform/profileFiles";
import { buildTree, flatten, pathLabel, type DepartmentTree } from "#/features/org/tree";
import { acceptCachedSessions, mergeSessions, rememberSessions, scopeMemory, ScopeGate } from "./listMemory";

export const STATUS_POLL_MS = 10000;
export const NODES_POLL_MS = 60000;
export const ORG_POLL_MS = 60000;

// The list of the moment's scope; a pass of a list that has been replaced
// (another account or network) finds its ticket no longer holds.
const listGate = new ScopeGate();

export type LoadState = "loading" | "loaded" | "failed";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

export function useAgentsData(cfg: HubConfig) {
  const shell = isDesktopShell();
  const scope = localNodeLogsScope(cfg);
  const memory = scopeMemory(scope);
  const [sessions, setSessions] = useState<HubSession[]>(memory.sessions);
  const [state, setState] = useState<LoadState>(memory.sessions.length > 0 ? "loaded" : "loading");
  const [failed, setFailed] = useState(false);
  const [nodes, setNodes] = useState<HubNode[]>([]);
  const [tree, setTree] = useState<DepartmentTree | null>(null);
  const prefetchTaken = useRef(false);

  useLayoutEffect(() => {
    listGate.enter(scope);
  }, [scope]);

  // The file on disk paints first while the scope has nothing yet.
  useEffect(() => {
    if (memory.sessions.length > 0) return;
    const ticket = scope;
    void profileFiles.loadSessionsCache(cfg.profileId).then((cached) => {
      const m = scopeMemory(ticket);
      if (!listGate.holds(ticket) || !acceptCachedSessions(m, cached)) return;
      setSessions(m.sessions);
      setState((s) => (s === "loading" ? "loaded" : s));
    });
  }, [scope, cfg.profileId, memory]);

  // This machine's nodes of the scope: the local tag and tab.
  useEffect(() => {
    if (!shell) return;
    activateLocalNodesScope(scope);
    void activateLocalIpcScope(cfg);
    void listAuthorizedLocalNodes(cfg);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the scope names the account
  }, [shell, scope]);
  const local = useSyncExternalStore(subscribeLocalNodes, getLocalNodesSnapshot);

  const refresh = async () => {
    const ticket = scope;
    let body;
    try {
      const pre = prefetchTaken.current ? null : takeStatusPrefetch(cfg);
      prefetchTaken.current = true;
      body = await (pre ?? fetchStatus(cfg));
    } catch (error) {
      if (!listGate.holds(ticket)) return;
      if (shell) {
        const authorised = await listAuthorizedLocalNodes(cfg);
        if (!listGate.holds(ticket)) return;
        const merged = mergeOfflineAuthorizedSessions(scopeMemory(ticket).sessions as Array<HubSession & { alias: string }>, authorised) as HubSession[];
        rememberSessions(ticket, merged, false);
        setSessions(merged);
      }
      setFailed(true);
      setState(scopeMemory(ticket).sessions.length > 0 ? "loaded" : "failed");
      throw error;
    }
    if (!listGate.holds(ticket)) return;
    const next = mergeSessions(scopeMemory(ticket).sessions, Array.isArray(body.sessions) ? body.sessions : []);
    rememberSessions(ticket, next, true);
    setSessions(next);
    setFailed(false);
    setState("loaded");
    void profileFiles.saveSessionsCache(next, cfg.profileId);
    if (shell) void syncAuthorizedLocalNodes(cfg, { nodeIds: next.map((s) => s.node_id), source: "sessions" });
  };
  const [retrySeq, setRetrySeq] = useState(0);
  usePoll(refresh, STATUS_POLL_MS, [scope, retrySeq]);

  // A quota window past its reset asks for the node list at once, one read for every row.
  const [nodesSeq, setNodesSeq] = useState(0);
  const refreshNodes = useCallback(() => setNodesSeq((n) => n + 1), []);
  usePoll(
    async () => {
      const ticket = scope;
      const body = await fetchHubNodes(cfg, { light: true });
      if (listGate.holds(ticket)) setNodes(Array.isArray(body.nodes) ? body.nodes : []);
    },
    NODES_POLL_MS,
    [scope, nodesSeq],
  );
  usePoll(
    async () => {
      const ticket = scope;
      const network = text(cfg.networkId);
      if (!network) return;
      const org = await fetchOrg(cfg, network);
      if (listGate.holds(ticket)) setTree(buildTree(org?.departments ?? []));
    },
    ORG_POLL_MS,
    [scope],
  );

  const departments = useMemo(() => {
    const departmentOf = new Map<string, string>();
    if (!tree || tree.byId.size === 0) return { departmentOf, hasDepartments: false, treeOrder: [] as string[] };
    for (const n of nodes) {
      const alias = text(n.alias);
      const id = text(n.department_id);
      if (alias && id && tree.byId.has(id) && !departmentOf.has(alias)) departmentOf.set(alias, pathLabel(tree, id));
    }
    return { departmentOf, hasDepartments: true, treeOrder: flatten(tree).map((d) => pathLabel(tree, d.id)) };
  }, [tree, nodes]);

  const isLocal = (nodeId: string, alias: string) => shell && local.scope === scope && isLocalNodeForScope(scope, nodeId, alias);
  const localCount = shell && local.scope === scope ? localNodeCountForScope(scope) : 0;

  return {
    scope,
    memory,
    sessions,
    state,
    failed,
    nodes,
    departments,
    isLocal,
    localTabShown: localCount > 0,
    refreshNodes,
    retry: () => {
      setState((s) => (s === "failed" ? "loading" : s));
      setRetrySeq((n) => n + 1);
    },
  };
}
