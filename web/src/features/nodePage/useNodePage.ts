// The node page's reads every 10 s: the Hub node by alias (forced), then the
// status row of the alias, which makes the page ready. Once ready it stays
// ready across failed polls. Answers land only for the account, network and
// alias they were fetched for.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchNodeConfig, type NodeConfig } from "#/hub/nodes/config";
import { fetchHubNode, peekCachedHubNode, peekCachedSession, type HubNode, type HubSession } from "#/hub/nodes/cache";
import { fetchOrg } from "#/hub/org/departments";
import { buildTree, type DepartmentTree } from "#/features/org/tree";
import { fetchHostSupervisors, type HostSupervisorsResult } from "#/hub/nodes/hostSupervisors";
import { usePoll } from "#/hub/poll/usePoll";
import { fetchNodeStatus } from "#/hub/status";
import { resolveAuthorizedNodeIdForAlias, syncAuthorizedLocalNodes } from "#/local/logs";
import { localNodeLogsScope } from "#/local/scope";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { otherNetworkToRead, wantsHostSupervisors } from "./pageReads";
import type { NodeSectionKey } from "./sections";

export const NODE_PAGE_POLL_MS = 10000;

export type PageState = "loading" | "ready" | "not_found" | "error";

export interface NodeSnapshot {
  node: HubNode | null;
  session: HubSession | null;
  // Whether the node list has been read (for the identity notice).
  nodesRead: boolean;
  nodesFailed: boolean;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");

// The first state from the caches, so a page opened from the list paints at once.
export function seedNodeDetailSnapshot(cfg: HubConfig, alias: string): NodeSnapshot {
  const node = peekCachedHubNode(cfg, { alias });
  const cached = peekCachedSession(cfg, alias);
  const session = cached ?? (node ? { alias, node_id: node.node_id, status: text(node.lifecycle_state) || "online" } : null);
  return { node, session, nodesRead: false, nodesFailed: false };
}

export function useNodePage(cfg: HubConfig, alias: string, section: NodeSectionKey) {
  const shell = isDesktopShell();
  const scope = `${localNodeLogsScope(cfg)}|${alias}`;
  const [snap, setSnap] = useState<NodeSnapshot>(() => seedNodeDetailSnapshot(cfg, alias));
  const [state, setState] = useState<PageState>(() => (snap.session ? "ready" : "loading"));
  const [config, setConfig] = useState<NodeConfig | null>(null);
  const [offlineNodeId, setOfflineNodeId] = useState<string | null>(null);
  const current = useRef(scope);
  useLayoutEffect(() => {
    current.current = scope;
  }, [scope]);
  const readyRef = useRef(state === "ready");

  const refresh = async () => {
    const ticket = scope;
    let node: HubNode | null = null;
    let nodesFailed = false;
    try {
      const found = await fetchHubNode(cfg, { alias, force: true });
      node = found.node;
      if (shell && found.matches.length > 0) void syncAuthorizedLocalNodes(cfg, { nodeIds: found.matches.map((n) => n.node_id), source: "nodes" });
    } catch {
      nodesFailed = true;
    }
    if (current.current !== ticket) return;
    try {
      const body = await fetchNodeStatus(cfg, alias);
      if (current.current !== ticket) return;
      const sessions = Array.isArray(body.sessions) ? body.sessions : [];
      const session = sessions.find((s) => text(s?.alias) === alias) ?? null;
      const network = otherNetworkToRead(session, node, cfg.networkId ?? "");
      if (network) {
        try {
          const again = await fetchHubNode({ ...cfg, networkId: network }, { alias, force: true });
          if (current.current !== ticket) return;
          node = again.node;
          nodesFailed = false;
        } catch {
          nodesFailed = true;
        }
      }
      setSnap((prev) => ({ node: node ?? (nodesFailed ? prev.node : null), session: session ?? prev.session, nodesRead: true, nodesFailed }));
      if (session) {
        readyRef.current = true;
        setState("ready");
      } else if (!readyRef.current) setState("not_found");
    } catch (error) {
      if (current.current !== ticket) return;
      if (!readyRef.current) {
        setState("error");
        if (shell) void resolveAuthorizedNodeIdForAlias(cfg, alias).then((id) => current.current === ticket && setOfflineNodeId(id));
      }
      throw error;
    }
  };
  const [seq, setSeq] = useState(0);
  usePoll(refresh, NODE_PAGE_POLL_MS, [scope, seq]);

  const nodeId = text(snap.node?.node_id) || text(snap.session?.node_id);
  const wantsConfig = section === "danger" || section === "overview" || section === "secrets";
  useEffect(() => {
    if (!wantsConfig || !nodeId) return;
    const ticket = scope;
    void fetchNodeConfig(cfg, nodeId).then(
      (c) => current.current === ticket && setConfig(c),
      () => {},
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the scope names the account
  }, [wantsConfig, nodeId, scope]);

  const [supervisors, setSupervisors] = useState<{ scope: string; result: HostSupervisorsResult } | null>(null);
  const wantsSupervisors = wantsHostSupervisors(section, snap.node);
  useEffect(() => {
    if (!wantsSupervisors) return;
    const ticket = scope;
    void fetchHostSupervisors(cfg).then((result) => current.current === ticket && setSupervisors({ scope: ticket, result }));
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the scope names the account
  }, [wantsSupervisors, scope]);

  // The organisation names the overview's department fact.
  const [org, setOrg] = useState<{ scope: string; tree: DepartmentTree | null } | null>(null);
  const network = text(snap.session?.network_id) || text(cfg.networkId);
  const wantsOrg = section === "overview" && network !== "";
  useEffect(() => {
    if (!wantsOrg) return;
    const ticket = scope;
    void fetchOrg(cfg, network).then(
      (tree) => current.current === ticket && setOrg({ scope: ticket, tree: tree ? buildTree(tree.departments) : null }),
      () => {},
    );
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the scope names the account
  }, [wantsOrg, network, scope]);

  return {
    state,
    departments: org && org.scope === scope ? org.tree : null,
    // The machine's host daemons, read for a node no daemon controls.
    hostSupervisors: supervisors && supervisors.scope === scope ? supervisors.result : null,
    snap,
    config,
    nodeId,
    offlineNodeId,
    refresh: () => setSeq((n) => n + 1),
    // A read of the node after a conflicting write: the page shows what the Hub now holds.
    reread: refresh,
  };
}
