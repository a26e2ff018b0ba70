// The organisation of one network as the Org tab holds it: the remembered
// snapshot at once, then the Hub's, the live statuses, and agent moves shown
// before the Hub confirms them. The hook lives as long as its network: the
// screen is keyed by profile, server and network, and every read takes the
// hook's abort signal, so a late reply of a previous network never lands.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { moveAgentDepartment, moveReasonText } from "#/hub/org/departments";
import { orgLoadReason } from "#/hub/org/loadReason";
import { loadAgentOrg, peekOrgSnapshot, recallOrgSnapshot, rememberOrgSnapshot, type OrgSnapshot } from "#/hub/org/snapshot";
import { fetchScopedStatus } from "#/hub/status";
import { t } from "#/i18n/translate";
import { placeAgents, statusByAlias, unsettledMoves, type PlacedAgent } from "./placement";
import { placeInTurn, type BulkOutcome } from "./bulkPlace";
import { buildTree, type DepartmentTree } from "./tree";

export const NOTICE_MS = 2600;
export const ERROR_NOTICE_MS = 6000;

export interface OrgNotice {
  tone: "ok" | "error";
  text: string;
  seq: number;
}

export interface OrgData {
  snapshot: OrgSnapshot | null;
  tree: DepartmentTree;
  agents: PlacedAgent[];
  statuses: ReadonlyMap<string, string>;
  loading: boolean;
  // The reason of the last failed read (after its retry).
  failure: string | null;
  notice: OrgNotice | null;
  refresh(): Promise<boolean>;
  moveAgent(nodeId: string, departmentId: string | null): Promise<boolean>;
  // Several agents into one department, one save at a time, one refresh at
  // the end.
  placeMany(nodeIds: readonly string[], departmentId: string, onProgress?: (done: number) => void): Promise<BulkOutcome>;
  saving: ReadonlySet<string>;
  showNotice(tone: OrgNotice["tone"], text: string): void;
}

export function useOrgData(cfg: HubConfig, networkId: string, now: () => number = Date.now): OrgData {
  const [snapshot, setSnapshot] = useState<OrgSnapshot | null>(() => peekOrgSnapshot(cfg, networkId));
  const [loading, setLoading] = useState(true);
  const [failure, setFailure] = useState<string | null>(null);
  const [statuses, setStatuses] = useState<ReadonlyMap<string, string>>(new Map());
  const [pending, setPending] = useState<ReadonlyMap<string, string | null>>(new Map());
  const [saving, setSaving] = useState<ReadonlySet<string>>(new Set());
  const [notice, setNotice] = useState<OrgNotice | null>(null);
  const life = useRef(new AbortController());
  const chains = useRef(new Map<string, Promise<unknown>>());
  const seq = useRef(0);

  useEffect(() => {
    const controller = new AbortController();
    life.current = controller;
    return () => controller.abort();
  }, []);

  const showNotice = useCallback((tone: OrgNotice["tone"], text: string) => {
    seq.current += 1;
    setNotice({ tone, text, seq: seq.current });
  }, []);

  useEffect(() => {
    if (!notice) return;
    const timer = setTimeout(() => setNotice((n) => (n?.seq === notice.seq ? null : n)), notice.tone === "ok" ? NOTICE_MS : ERROR_NOTICE_MS);
    return () => clearTimeout(timer);
  }, [notice]);

  // The read itself; its first state change comes after the Hub answers.
  const load = useCallback(async (): Promise<boolean> => {
    const signal = life.current.signal;
    void fetchScopedStatus({ ...cfg, networkId }).then(
      (body) => {
        if (!signal.aborted) setStatuses(statusByAlias(Array.isArray(body.sessions) ? body.sessions : []));
      },
      () => {},
    );
    try {
      const fresh = await loadAgentOrg(cfg, networkId, signal);
      if (signal.aborted) return false;
      setSnapshot(fresh);
      // A move the fresh snapshot shows is no longer pending.
      setPending((p) => (p.size === 0 ? p : unsettledMoves(p, placeAgents(fresh, { now: now() }))));
      setFailure(null);
      void rememberOrgSnapshot(cfg, networkId, fresh);
      return true;
    } catch (error) {
      if (signal.aborted) return false;
      setFailure(orgLoadReason(error));
      return false;
    } finally {
      if (!signal.aborted) setLoading(false);
    }
  }, [cfg, networkId, now]);

  const refresh = useCallback((): Promise<boolean> => {
    setLoading(true);
    return load();
  }, [load]);

  useEffect(() => {
    const signal = life.current.signal;
    if (!peekOrgSnapshot(cfg, networkId)) {
      void recallOrgSnapshot(cfg, networkId).then((remembered) => {
        if (remembered && !signal.aborted) setSnapshot((current) => current ?? remembered);
      });
    }
    void load();
  }, [cfg, networkId, load]);

  const tree = useMemo(() => buildTree(snapshot?.departments ?? []), [snapshot]);
  const agents = useMemo(() => (snapshot ? placeAgents(snapshot, { pending, now: now() }) : []), [snapshot, pending, now]);

  const moveAgent = useCallback(
    (nodeId: string, departmentId: string | null): Promise<boolean> => {
      // Saves of one agent run one after another, in the order they were asked.
      const previous = chains.current.get(nodeId) ?? Promise.resolve();
      const run = previous.then(async () => {
        const signal = life.current.signal;
        setPending((p) => new Map(p).set(nodeId, departmentId));
        setSaving((s) => new Set(s).add(nodeId));
        const result = await moveAgentDepartment(cfg, networkId, nodeId, departmentId);
        if (signal.aborted) return false;
        setSaving((s) => {
          const next = new Set(s);
          next.delete(nodeId);
          return next;
        });
        if (!result.ok) {
          setPending((p) => {
            const next = new Map(p);
            next.delete(nodeId);
            return next;
          });
          showNotice("error", moveReasonText(result.reason));
          return false;
        }
        showNotice("ok", t("agentOrg.move.saved"));
        await refresh();
        return true;
      });
      chains.current.set(nodeId, run.catch(() => false));
      return run;
    },
    [cfg, networkId, refresh, showNotice],
  );

  const placeMany = useCallback(
    async (nodeIds: readonly string[], departmentId: string, onProgress?: (done: number) => void): Promise<BulkOutcome> => {
      const signal = life.current.signal;
      const outcome = await placeInTurn(
        nodeIds,
        async (nodeId) => {
          setPending((p) => new Map(p).set(nodeId, departmentId));
          const result = await moveAgentDepartment(cfg, networkId, nodeId, departmentId);
          if (!result.ok && !signal.aborted) {
            setPending((p) => {
              const next = new Map(p);
              next.delete(nodeId);
              return next;
            });
          }
          return result;
        },
        onProgress,
        signal,
      );
      if (!signal.aborted) {
        showNotice(outcome.fail === 0 ? "ok" : "error", t("agentOrg.bulk.result", { ok: outcome.ok, fail: outcome.fail }));
        await refresh();
      }
      return outcome;
    },
    [cfg, networkId, refresh, showNotice],
  );

  return { snapshot, tree, agents, statuses, loading, failure, notice, refresh, moveAgent, placeMany, saving, showNotice };
}
