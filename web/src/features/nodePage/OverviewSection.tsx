// The overview: the node's facts, the waiting prompt, its responsibilities,
// the machine alias, its department, the worktree card and the copy.
import { useEffect, useState, useSyncExternalStore } from "react";
import { putMachineAlias, putNodeAttrs } from "#/hub/access";
import type { HubConfig } from "#/hub/config";
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import type { HostSupervisorsResult } from "#/hub/nodes/hostSupervisors";
import { cloneAvailability } from "#/hub/nodeClone";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { NodeDepartmentSelect } from "#/features/org/NodeDepartmentSelect";
import { CloneDialog } from "./CloneDialog";
import { detectedAtText, extractWorktreeMetadata, promptPending } from "./facts";
import { forkableSession, onSessionForkOpener, sessionForkOpener } from "./forkEntry";
import { machineAliases } from "./machineAliasCache";
import { NodeAvatarCard } from "./NodeAvatarCard";
import { DESCRIPTION_MAX, DESCRIPTION_TEMPLATE, descriptionLength, descriptionToSend, machineAliasValid, machineDisplayName, saveErrorKey } from "./overviewRules";
import { daemonsOnMachine } from "./pageReads";
import { useMachineAliases } from "./useMachineAliases";
import { factColumns } from "./sections";
import { Button, Card, inputStyle, Notice } from "./ui";
import { useLayoutDraft } from "#/features/shell/layoutDrafts";
import "./texts";

const pad = (n: number) => String(n).padStart(2, "0");

// A Hub time in this machine's clock, to the minute; a text that is no time as it is.
function localTime(value: string): string {
  const ms = Date.parse(value);
  if (!value || !Number.isFinite(ms)) return value;
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");

export interface OverviewProps {
  cfg: HubConfig;
  alias: string;
  nodeId: string;
  node: HubNode | null;
  session: HubSession | null;
  readOnly: boolean;
  width: number;
  departmentLabel: string;
  // The machine's host daemons; null when not read (a daemon controls the node).
  hostSupervisors: HostSupervisorsResult | null;
  // Read the node again (after a conflicting write).
  reread(): Promise<void>;
}

function Facts({ rows, width }: { rows: Array<[string, string]>; width: number }) {
  const c = theme.colors;
  return (
    <dl data-testid="node-facts" style={{ margin: 0, display: "grid", gridTemplateColumns: `repeat(${factColumns(width)}, minmax(0, 1fr))`, gap: "10px 18px" }}>
      {rows.map(([label, value]) => (
        <div key={label} style={{ minWidth: 0 }}>
          <dt style={{ fontSize: 11.5, color: c.textMuted, marginBottom: 2 }}>{label}</dt>
          <dd title={value} style={{ margin: 0, fontSize: 13, color: c.text, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", fontVariantNumeric: "tabular-nums" }}>
            {value || "—"}
          </dd>
        </div>
      ))}
    </dl>
  );
}

function WaitingPrompt({ session, node }: { session: HubSession | null; node: HubNode | null }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const prompt = promptPending(session) ?? promptPending(node);
  const signature = prompt ? `${prompt.kind}|${prompt.detectedAt}|${prompt.excerpt}` : "";
  const [openFor, setOpenFor] = useState("");
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 30000);
    return () => clearInterval(timer);
  }, []);
  if (!prompt) return null;
  const when = detectedAtText(prompt.detectedAt, now);
  const time = when.key === "justNow" ? t("nodePage.prompt.justNow") : when.key === "minutesAgo" ? t("nodePage.prompt.minutesAgo", { n: when.n }) : when.clock;
  const open = openFor === signature;
  return (
    <Card testId="node-prompt-pending" title={t("nodePage.prompt.title")} aside={<span style={{ fontSize: 11, padding: "1px 7px", borderRadius: 6, color: c.blocked, background: `color-mix(in srgb, ${c.blocked} 12%, transparent)` }}>{t("nodePage.prompt.badge")}</span>}>
      <div style={{ fontSize: 13, color: c.text }}>{prompt.title}</div>
      <div style={{ fontSize: 12, color: c.textMuted }}>
        {t("nodePage.prompt.detected", { time })} · {t("nodePage.prompt.hint")}
      </div>
      {prompt.excerpt ? (
        <>
          <button type="button" onClick={() => setOpenFor(open ? "" : signature)} style={{ alignSelf: "flex-start", padding: 0, border: "none", background: "transparent", color: c.accent, fontFamily: "inherit", fontSize: 12, cursor: "pointer" }}>
            {t(open ? "nodePage.prompt.hide" : "nodePage.prompt.show")}
          </button>
          {open ? <pre style={{ margin: 0, padding: 10, borderRadius: 8, background: c.bg, color: c.textSecondary, fontSize: 12, whiteSpace: "pre-wrap", wordBreak: "break-word" }}>{prompt.excerpt}</pre> : null}
        </>
      ) : null}
    </Card>
  );
}

function Responsibilities({ cfg, alias, nodeId, node, readOnly, reread }: Pick<OverviewProps, "cfg" | "alias" | "nodeId" | "node" | "readOnly" | "reread">) {
  const { t } = useTranslation();
  const c = theme.colors;
  const stored = text(node?.description);
  const [editing, setEditing] = useLayoutDraft("nodePage.description.editing", false);
  const [draft, setDraft] = useLayoutDraft("nodePage.description.draft", "");
  const [saving, setSaving] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const [expanded, setExpanded] = useState(false);
  // What a save stored, shown until the node read again brings it (or newer).
  const [shown, setShown] = useState<{ over: string; text: string } | null>(null);
  const description = shown && shown.over === stored ? shown.text : stored;
  const editable = !readOnly && !!node;
  const length = descriptionLength(draft);
  const tooLong = length > DESCRIPTION_MAX;
  const long = Array.from(description).length > 160 || description.split("\n").length > 4;

  const save = async () => {
    if (saving || tooLong) return;
    setSaving(true);
    setResult(null);
    const base = typeof node?.attrs_revision === "number" ? node.attrs_revision : 0;
    const answer = await putNodeAttrs(cfg, nodeId || alias, { base_attrs_revision: base, description: descriptionToSend(draft) });
    if (answer.ok) {
      setSaving(false);
      setEditing(false);
      setShown({ over: stored, text: answer.description ?? "" });
      setResult({ ok: true, text: t("nodePage.desc.saved") });
      void reread().catch(() => {});
      return;
    }
    const key = saveErrorKey(answer);
    // The node is read again, so the next save carries the revision now stored.
    if (key === "conflict") await reread().catch(() => {});
    setSaving(false);
    setResult({ ok: false, text: t(`nodePage.desc.err.${key}`) });
  };

  return (
    <Card
      testId="node-description"
      title={t("nodePage.desc.title")}
      aside={
        editable && !editing ? (
          <Button
            testId="node-description-edit"
            onClick={() => {
              setDraft(description);
              setEditing(true);
              setResult(null);
            }}
          >
            {t(description ? "nodePage.desc.edit" : "nodePage.desc.write")}
          </Button>
        ) : null
      }
    >
      <div style={{ fontSize: 12, color: c.textMuted, lineHeight: 1.5 }}>{t("nodePage.desc.intro")}</div>
      {editing ? (
        <>
          <div style={{ fontSize: 12.5, color: c.textSecondary }}>{t("nodePage.desc.editorTitle")}</div>
          <textarea
            data-testid="node-description-input"
            value={draft}
            rows={6}
            placeholder={t("nodePage.desc.placeholder")}
            onChange={(e) => setDraft(e.target.value)}
            style={{ ...inputStyle(), resize: "vertical", lineHeight: 1.55, minHeight: 110 }}
          />
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <Button onClick={() => setDraft((d) => (d.trim() ? `${d.replace(/\s+$/, "")}\n` : "") + DESCRIPTION_TEMPLATE.join("\n"))}>{t("nodePage.desc.template")}</Button>
            <span style={{ flex: 1, fontSize: 11.5, color: tooLong ? c.failed : c.textMuted }}>{tooLong ? t("nodePage.desc.tooLong", { max: DESCRIPTION_MAX }) : t("nodePage.desc.counter", { count: length, max: DESCRIPTION_MAX })}</span>
            <Button onClick={() => setEditing(false)}>{t("nodePage.desc.cancel")}</Button>
            <Button kind="primary" testId="node-description-save" disabled={saving || tooLong} onClick={() => void save()}>
              {t(saving ? "nodePage.desc.saving" : "nodePage.desc.save")}
            </Button>
          </div>
        </>
      ) : description ? (
        <>
          <div data-testid="node-description-text" style={{ fontSize: 13, color: c.text, lineHeight: 1.6, whiteSpace: "pre-wrap", wordBreak: "break-word", ...(long && !expanded ? { maxHeight: "6.4em", overflow: "hidden" } : {}) }}>
            {description}
          </div>
          {long ? (
            <button type="button" onClick={() => setExpanded((v) => !v)} style={{ alignSelf: "flex-start", padding: 0, border: "none", background: "transparent", color: c.accent, fontFamily: "inherit", fontSize: 12, cursor: "pointer" }}>
              {t(expanded ? "nodePage.desc.less" : "nodePage.desc.more")}
            </button>
          ) : null}
        </>
      ) : (
        <div data-testid="node-description-text" style={{ fontSize: 12.5, color: c.textMuted }}>
          {editable ? t("nodePage.desc.empty") : t("nodePage.desc.unset")}
        </div>
      )}
      {result ? (
        <Notice tone={result.ok ? "success" : "error"} testId="node-description-result">
          {result.text}
        </Notice>
      ) : null}
    </Card>
  );
}

function MachineAlias({ cfg, hostname, readOnly }: { cfg: HubConfig; hostname: string; readOnly: boolean }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [current, setCurrent] = useState<string | null | undefined>(() => (hostname ? machineAliases.peek(cfg, hostname)?.alias : null));
  const [draft, setDraft] = useLayoutDraft("nodePage.machineAlias.draft", "");
  const [saving, setSaving] = useState(false);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  useEffect(() => {
    if (!hostname) return;
    let live = true;
    void machineAliases.get(cfg, hostname).then((a) => live && setCurrent(a?.alias ?? null));
    return () => {
      live = false;
    };
  }, [cfg, hostname]);
  if (!hostname) {
    return (
      <Card title={t("nodePage.machine.title")} testId="node-machine-alias">
        <div style={{ fontSize: 12.5, color: c.textMuted }}>{t("nodePage.machine.noHost")}</div>
      </Card>
    );
  }
  const save = async () => {
    if (!machineAliasValid(draft)) return setResult({ ok: false, text: t("nodePage.machine.invalid") });
    setSaving(true);
    const answer = await putMachineAlias(cfg, hostname, draft.trim());
    setSaving(false);
    if (!answer.ok) {
      const error = answer.error;
      return setResult({ ok: false, text: error === "user_token_required" ? t("nodePage.machine.userToken") : error === "missing_hostname" ? t("nodePage.machine.missingHost") : error });
    }
    machineAliases.put(cfg, hostname, answer.alias);
    setCurrent(answer.alias);
    setDraft("");
    setResult({ ok: true, text: t("nodePage.machine.saved") });
  };
  return (
    <Card title={t("nodePage.machine.title")} testId="node-machine-alias">
      <div style={{ fontSize: 12, color: c.textMuted, lineHeight: 1.5 }}>{t("nodePage.machine.intro", { hostname })}</div>
      <div style={{ fontSize: 12.5, color: c.textSecondary }}>{current === undefined ? t("nodePage.machine.reading") : current ? t("nodePage.machine.current", { alias: current }) : t("nodePage.machine.unset")}</div>
      {!readOnly ? (
        <div style={{ display: "flex", gap: 8 }}>
          <input value={draft} placeholder={hostname} onChange={(e) => setDraft(e.target.value)} style={{ ...inputStyle(), flex: 1 }} />
          <Button kind="primary" disabled={saving} onClick={() => void save()}>
            {t(saving ? "nodePage.machine.saving" : "nodePage.machine.save")}
          </Button>
        </div>
      ) : null}
      {result ? <Notice tone={result.ok ? "success" : "error"}>{result.text}</Notice> : null}
    </Card>
  );
}

export function OverviewSection(p: OverviewProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [cloneOpen, setCloneOpen] = useState(false);
  const s = p.session ?? {};
  const n = p.node ?? {};
  const hostname = text(s.hostname) || text(n.hostname);
  const machine = useMachineAliases(p.cfg, hostname ? [hostname] : []).get(hostname);
  const forkOpener = useSyncExternalStore(onSessionForkOpener, sessionForkOpener, () => null);
  const facts: Array<[string, string]> = [
    [t("nodePage.fact.nodeId"), p.nodeId],
    [t("nodePage.fact.source"), text(n.created_by) || text(n.launched_by_cli_version) || text(n.managed)],
    [t("nodePage.fact.server"), p.cfg.serverUrl.replace(/\/+$/, "")],
    [t("nodePage.fact.hostname"), hostname],
    [t("nodePage.fact.machine"), hostname ? machineDisplayName(machine, hostname) : ""],
    [t("nodePage.fact.workdir"), text(s.project_dir) || text(n.workdir)],
    [t("nodePage.fact.codexHome"), text(s.codex_home)],
    [t("nodePage.fact.directFiles"), s.local_attachments_capable === true ? t("nodePage.fact.yes") : s.local_attachments_capable === false ? t("nodePage.fact.no") : ""],
    [t("nodePage.fact.department"), p.departmentLabel],
    [t("nodePage.fact.updated"), localTime(text(s.updated_at) || text(n.updated_at))],
    [t("nodePage.fact.lifecycle"), text(n.lifecycle_state)],
    [t("nodePage.fact.configRevision"), text(n.config_revision)],
  ];
  const supervisors = p.hostSupervisors;
  if (supervisors) {
    const onHost = supervisors.ok ? daemonsOnMachine(supervisors.daemons, hostname) : [];
    const value = !supervisors.ok
      ? supervisors.error
      : onHost.length === 0
        ? t("nodePage.fact.hostDaemonNone")
        : onHost.map((d) => t(d.online ? "nodePage.fact.hostDaemonOnline" : "nodePage.fact.hostDaemonOffline", { name: d.name })).join("、");
    facts.push([t("nodePage.fact.hostDaemons"), value]);
  }
  const fork = forkOpener && forkableSession(p.session) ? forkOpener : null;
  const worktree = extractWorktreeMetadata(p.node, p.session);
  const daemon = text(n.lifecycle_daemon_node_id) || text(n.daemon_node_id);
  const clone = cloneAvailability(!p.node && !p.session, { node_id: p.nodeId, alias: p.alias, name: text(n.node_name), is_daemon: text(n.role) === "host_supervisor", daemon_node_id: daemon });
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <WaitingPrompt session={p.session} node={p.node} />
      <Card>
        <Facts rows={facts} width={p.width} />
      </Card>
      <Responsibilities cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} node={p.node} readOnly={p.readOnly} reread={p.reread} />
      {/* Draws nothing where the network has no tree or the user may not place agents. */}
      {p.node && !p.readOnly ? <NodeDepartmentSelect cfg={p.cfg} networkId={text(n.network_id) || p.cfg.networkId} nodeId={p.nodeId} departmentId={text(n.department_id) || null} /> : null}
      <NodeAvatarCard cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} node={p.node} readOnly={p.readOnly} />
      <MachineAlias cfg={p.cfg} hostname={hostname} readOnly={p.readOnly} />
      {worktree ? (
        <Card title={t("nodePage.worktree.title")} testId="node-worktree">
          <Facts
            width={p.width}
            rows={[
              [t("nodePage.worktree.branch"), worktree.branch ?? ""],
              [t("nodePage.worktree.base"), worktree.baseBranch ?? ""],
              [t("nodePage.worktree.repo"), worktree.sourceRepo ?? ""],
            ]}
          />
        </Card>
      ) : null}
      {!p.readOnly ? (
        <Card title={t("nodePage.clone.open")} testId="node-clone">
          {clone.enabled || fork ? (
            <div style={{ display: "flex", gap: 8, flexWrap: "wrap" }}>
              {clone.enabled ? (
                <Button testId="node-clone-open" onClick={() => setCloneOpen(true)}>
                  {t("nodePage.clone.open")}
                </Button>
              ) : null}
              {fork ? (
                <Button testId="node-session-fork" onClick={() => fork({ alias: p.alias, nodeId: p.nodeId, networkId: text(s.network_id) || (p.cfg.networkId ?? ""), sessionId: text(s.session_id) })}>
                  {t("nodePage.fork.open")}
                </Button>
              ) : null}
            </div>
          ) : null}
          {!clone.enabled ? <div style={{ fontSize: 12.5, color: c.textMuted }}>{clone.reason}</div> : null}
        </Card>
      ) : null}
      {cloneOpen ? <CloneDialog cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} daemonNodeId={daemon} workdir={text(s.project_dir)} onClose={() => setCloneOpen(false)} /> : null}
    </div>
  );
}
