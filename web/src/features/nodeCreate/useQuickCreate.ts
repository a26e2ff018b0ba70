// The state of quick creation: the hosts (re-read every 10 s, only the
// newest read counts), this computer's daemon, the names in use, and the
// create run with its wait.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { messageOf } from "#/hub/errors";
import { fetchCreateRequestStatus } from "#/hub/nodes/requests";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import type { HostSupervisor } from "#/hub/nodes/hostPlatform";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { createNode } from "#/hub/nodeOps";
import { fetchNodeStatus } from "#/hub/status";
import { usePoll } from "#/hub/poll/usePoll";
import { t } from "#/i18n/translate";
import { localDaemon } from "#/local/localDaemon";
import { CreateAwaiter, buildQuickCreateSpec, unknownFlagRefusal } from "./createFlow";
import { describeWindowsRuntimeRefusalError } from "#/hub/nodes/hostPlatform";
import { daemonId, daemonLabel, hostPhase, isLocalDaemonMatch, orderDaemonsLocalFirst, pickDefaultDaemon, type LocalIdentity } from "./daemons";
import { workdirRefusalText } from "./names";
import { recentWorkdirsKey, rememberWorkdir } from "./recentWorkdirs";
import type { CodexPermission } from "./runtimes";
import { useLayoutDraft } from "#/features/shell/layoutDrafts";

export const HOSTS_POLL_MS = 10000;

export type CreateRun =
  | { phase: "idle" }
  | { phase: "creating" | "awaiting"; text: string }
  | { phase: "done"; text: string; alias: string }
  | { phase: "error"; text: string };

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export function createRefusalText(error: string): string {
  const windows = describeWindowsRuntimeRefusalError(error);
  if (windows) return windows;
  if (error === "node_name_conflict") return t("quickCreate.nameConflict");
  const flags = unknownFlagRefusal(error);
  if (flags) return flags;
  if (error === "department_not_found" || error === "department_scope_denied") return t(`quickCreate.department.${error === "department_not_found" ? "gone" : "denied"}`);
  if (error.startsWith("workdir_")) return workdirRefusalText(error);
  return error;
}

// `initialDaemon` is the host the picker handed over; it counts only while
// the list holds it.
export function useQuickCreate(cfg: HubConfig, initialDaemon?: string) {
  const [daemons, setDaemons] = useState<HostSupervisor[] | null>(null);
  const [loadError, setLoadError] = useState("");
  const [identity, setIdentity] = useState<LocalIdentity | null>(null);
  const [names, setNames] = useState<string[]>([]);
  const [chosen, setChosen] = useLayoutDraft("quickCreate.host", initialDaemon ?? "");
  const [run, setRun] = useState<CreateRun>({ phase: "idle" });
  const readSeq = useRef(0);
  const awaiter = useRef<CreateAwaiter | null>(null);

  useEffect(() => {
    let live = true;
    localDaemon.readLocalDaemonIdentity().then(
      (id) => live && setIdentity(id),
      () => live && setIdentity(null),
    );
    fetchHubNodes(cfg, { light: true }).then(
      (body) => live && setNames((body?.nodes ?? []).map((n) => (typeof n.alias === "string" ? n.alias : "")).filter(Boolean)),
      () => undefined,
    );
    return () => {
      live = false;
      awaiter.current?.cancel();
    };
  }, [cfg]);

  // Answers the hosts this read found: none when it failed or a newer read overtook it.
  const reload = useCallback(async (): Promise<HostSupervisor[]> => {
    const seq = ++readSeq.current;
    const result = await fetchHostSupervisors(cfg);
    if (seq !== readSeq.current) return [];
    if (result.ok) {
      setDaemons(result.daemons);
      setLoadError("");
      return result.daemons;
    }
    // A later failure keeps the list the user is looking at.
    setLoadError(result.error || t("quickCreate.loadError"));
    return [];
  }, [cfg]);
  const poll = useCallback(() => reload().then(() => undefined), [reload]);
  usePoll(poll, HOSTS_POLL_MS, [poll]);

  const isLocal = useCallback((d: HostSupervisor) => isLocalDaemonMatch(d, identity), [identity]);
  const ordered = useMemo(() => orderDaemonsLocalFirst(daemons ?? [], isLocal), [daemons, isLocal]);
  const daemon = ordered.find((d) => daemonId(d) === chosen) ?? pickDefaultDaemon(ordered, isLocal);
  const local = daemon ? isLocal(daemon) : false;
  const phase = hostPhase({ loading: daemons === null && !loadError, error: daemons === null && !!loadError, daemon, local });

  const create = useCallback(
    async (input: { name: string; runtime: string; model?: string; codexPermission: CodexPermission; workdir?: string; departmentId?: string | null }) => {
      if (!daemon || run.phase === "creating" || run.phase === "awaiting") return;
      const spec = buildQuickCreateSpec(input);
      const name = String(spec.name);
      setRun({ phase: "creating", text: t("quickCreate.creating", { host: daemonLabel(daemon, local), name }) });
      let reply;
      try {
        reply = await createNode(cfg, { daemon_node_id: daemonId(daemon), node_spec: spec, ...(input.departmentId ? { department_id: input.departmentId } : {}) });
      } catch (error) {
        setRun({ phase: "error", text: t("quickCreate.failed", { text: messageOf(error) }) });
        return;
      }
      if (!reply.ok) {
        setRun({ phase: "error", text: t("quickCreate.failed", { text: createRefusalText(reply.error) }) });
        return;
      }
      const requestId = typeof reply.request_id === "string" ? reply.request_id : "";
      if (!requestId) {
        setRun({ phase: "done", text: t("quickCreate.online", { name }), alias: name });
        return;
      }
      // A directory the user chose is offered again for this host's next node.
      if (typeof spec.workdir === "string") rememberWorkdir(recentWorkdirsKey({ serverUrl: cfg.serverUrl, networkId: cfg.networkId, daemonId: daemonId(daemon) }), spec.workdir);
      setRun({ phase: "awaiting", text: t("quickCreate.starting", { name }) });
      const waiting = new CreateAwaiter(
        { requestId, name, runtime: input.runtime },
        {
          readRequest: () => fetchCreateRequestStatus(cfg, requestId),
          readSessions: async () => (await fetchNodeStatus(cfg, name)).sessions ?? [],
          sleep,
          now: Date.now,
          onStatus: (text) => setRun({ phase: "awaiting", text }),
        },
      );
      awaiter.current = waiting;
      const result = await waiting.run();
      if (result.kind === "confirmed") setRun({ phase: "done", text: t("quickCreate.online", { name }), alias: name });
      else if (result.kind === "failed") setRun({ phase: "error", text: t("quickCreate.failed", { text: result.text }) });
      else if (result.kind === "timeout") setRun({ phase: "error", text: result.text });
    },
    [cfg, daemon, local, run.phase],
  );

  return { daemons: ordered, daemon, local, phase, loadError, names, isLocal, identity, choose: setChosen, reload, run, create };
}
