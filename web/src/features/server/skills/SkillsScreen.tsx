// "技能": the network's shared skills by tab and search; a skill's content
// with, for reviewers, its change against the previous published version;
// approve and reject; network sync (asked first when switched on); the new
// skill form; and installing a skill on online nodes, following each
// node's answer until it ends.
import { useEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchHostSupervisors } from "#/hub/nodes/hostSupervisors";
import { fetchStatus } from "#/hub/status";
import { createHubSkill, fetchHubSkillDetail, fetchHubSkills, installNodeSkill, reviewHubSkill, updateHubSkill, waitForNodeSkillRequest } from "#/hub/skills";
import { MarkdownText } from "#/features/chat/markdown/MarkdownText";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { AdminBadge, AdminButton, AdminCard, AdminField, AdminInput, AdminMuted, AdminNotice, AdminPage } from "#/ui/adminPanel";
import { Modal } from "#/ui/Modal";
import {
  emptySkillsText,
  installCandidates,
  lineDiffCounts,
  networkNodes,
  pendingCountOf,
  previousPublished,
  skillDraftProblems,
  skillRows,
  skillsWritable,
  stripFrontMatter,
  suggestSkillSlug,
  visibleSkills,
  type SkillNode,
  type SkillRow,
  type SkillTab,
} from "./skillRules";
import { setHubNavCount } from "../navCounts";
import { skillCacheKey, skillLists, skillTexts } from "./skillCache";
import "./texts";

type List = { kind: "loading" } | { kind: "failed"; error: string } | { kind: "ready"; rows: SkillRow[]; reviewer: boolean; pending: number; writable: boolean };
type Nodes = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; nodes: SkillNode[] };
type Line = { tone: "ok" | "error"; text: string } | null;

// Nodes of the network without its machine supervisors, with their sessions
// telling which are online.
async function readNodes(cfg: HubConfig): Promise<Nodes> {
  try {
    const [body, status, sup] = await Promise.all([fetchHubNodes(cfg), fetchStatus(cfg), fetchHostSupervisors(cfg)]);
    if (!Array.isArray(body?.nodes)) return { kind: "failed" };
    const ids = sup.ok ? sup.daemons.map((d) => d.daemon_node_id).filter((id): id is string => typeof id === "string") : [];
    const sessions = Array.isArray(status?.sessions) ? (status.sessions as unknown as Array<Record<string, unknown>>) : [];
    return { kind: "ready", nodes: networkNodes(body.nodes, ids, sessions) };
  } catch {
    return { kind: "failed" };
  }
}

export function SkillsScreen({ cfg, initialTab = "all" }: { cfg: HubConfig; initialTab?: SkillTab }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [list, setList] = useState<List>(() => {
    const cached = skillLists.get(skillCacheKey(cfg));
    if (!cached) return { kind: "loading" };
    const rows = skillRows(cached.skills);
    return { kind: "ready", rows, reviewer: cached.reviewer, pending: pendingCountOf(rows, cached.pending_count), writable: skillsWritable(cached.skills, cached.pending_count) };
  });
  const [nodes, setNodes] = useState<Nodes>({ kind: "loading" });
  const [tab, setTab] = useState<SkillTab>(initialTab);
  const [query, setQuery] = useState("");
  const [reload, setReload] = useState(0);
  const [line, setLine] = useState<Line>(null);
  const [opened, setOpened] = useState<SkillRow | null>(null);
  const [asking, setAsking] = useState<SkillRow | null>(null);
  const [installing, setInstalling] = useState<SkillRow | null>(null);
  const [creating, setCreating] = useState(false);

  useEffect(() => {
    let live = true;
    void fetchHubSkills(cfg, { includePending: true, limit: 200 }).then((r) => {
      if (!live) return;
      if (!r.ok) return setList({ kind: "failed", error: r.error });
      skillLists.set(skillCacheKey(cfg), { skills: r.skills, reviewer: r.reviewer, pending_count: r.pending_count });
      const rows = skillRows(r.skills);
      setList({ kind: "ready", rows, reviewer: r.reviewer, pending: pendingCountOf(rows, r.pending_count), writable: skillsWritable(r.skills, r.pending_count) });
    });
    return () => {
      live = false;
    };
  }, [cfg, reload]);

  useEffect(() => {
    let live = true;
    void readNodes(cfg).then((n) => live && setNodes(n));
    return () => {
      live = false;
    };
  }, [cfg]);

  // The entry's badge: what awaits this reviewer.
  useEffect(() => {
    if (list.kind === "ready") setHubNavCount(cfg, "hubSkills", list.reviewer ? list.pending : null);
  }, [cfg, list]);

  const nodeCount = nodes.kind === "ready" ? nodes.nodes.length : 0;
  const reviewer = list.kind === "ready" && list.reviewer;
  const writable = list.kind === "ready" && list.writable;

  const review = async (row: SkillRow, decision: "approve" | "reject", note: string) => {
    const r = await reviewHubSkill(cfg, row.id, { decision, review_note: note });
    setLine(r.ok ? { tone: "ok", text: t(decision === "approve" ? "hubSkills.approved" : "hubSkills.rejected", { name: row.name }) } : { tone: "error", text: r.error });
    setOpened(null);
    setReload((n) => n + 1);
  };

  const setSync = async (row: SkillRow, on: boolean) => {
    setAsking(null);
    const r = await updateHubSkill(cfg, row.id, { auto_sync_network: on });
    setLine(r.ok ? { tone: "ok", text: t(on ? "hubSkills.sync.turnedOn" : "hubSkills.sync.turnedOff", { name: row.name }) } : { tone: "error", text: r.error });
    setReload((n) => n + 1);
  };

  const rows = list.kind === "ready" ? list.rows : [];
  const shown = visibleSkills(rows, tab, query);
  const tabs: SkillTab[] = reviewer ? ["all", "published", "pending"] : ["all", "published"];
  return (
    <AdminPage
      testId="skills-screen"
      title={t("hubSkills.title")}
      subtitle={t("hubSkills.subtitle")}
      actions={
        writable ? (
          <AdminButton tone="primary" testId="skills-new" onPress={() => setCreating(true)}>
            {t("hubSkills.new")}
          </AdminButton>
        ) : null
      }
    >
      <div style={{ display: "flex", gap: 8, alignItems: "center", flexWrap: "wrap" }}>
        {tabs.map((k) => (
          <AdminButton key={k} tone={tab === k ? "primary" : "plain"} testId={`skills-tab-${k}`} onPress={() => setTab(k)}>
            {k !== "pending" ? t(`hubSkills.tab.${k}`) : list.kind === "ready" && list.pending > 0 ? t("hubSkills.tab.pending", { n: list.pending }) : t("hubSkills.tab.showPending")}
          </AdminButton>
        ))}
        <span style={{ flex: 1 }} />
        <div style={{ width: 260 }}>
          <AdminInput placeholder={t("hubSkills.search")} value={query} onChange={(e) => setQuery(e.target.value)} />
        </div>
      </div>
      {line ? (
        <AdminNotice tone={line.tone} testId="skills-line">
          {line.text}
        </AdminNotice>
      ) : null}
      {creating ? (
        <NewSkillCard
          cfg={cfg}
          nodeCount={nodeCount}
          reviewer={reviewer}
          onClose={() => setCreating(false)}
          onDone={(text) => {
            setCreating(false);
            setLine({ tone: "ok", text });
            setReload((n) => n + 1);
          }}
        />
      ) : null}
      {list.kind === "loading" ? <AdminMuted>{t("hubSkills.loading")}</AdminMuted> : null}
      {list.kind === "failed" ? <AdminNotice tone="error">{list.error}</AdminNotice> : null}
      {list.kind === "ready" && shown.length === 0 ? (
        <AdminCard>
          <AdminMuted testId="skills-empty">{emptySkillsText(tab, query, rows)}</AdminMuted>
        </AdminCard>
      ) : null}
      {shown.length > 0 ? (
        <AdminCard>
          {shown.map((row, i) => (
            <div key={row.id} data-testid="skill-row" data-slug={row.slug} data-status={row.status} style={{ display: "flex", alignItems: "center", gap: 10, paddingTop: i ? 10 : 0, borderTop: i ? `1px solid ${c.border}` : "none" }}>
              <div style={{ flex: 1, minWidth: 0 }}>
                <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
                  <span style={{ fontSize: 13.5, fontWeight: 600 }}>{row.name}</span>
                  <span style={{ fontFamily: "ui-monospace, monospace", fontSize: 12, color: c.textSecondary }}>{row.slug}</span>
                  {row.version ? <AdminBadge>{t("hubSkills.version", { version: row.version })}</AdminBadge> : null}
                  <AdminBadge tone={row.status === "published" ? "ok" : row.status === "pending" ? "warn" : row.status === "rejected" ? "error" : "plain"}>{t(`hubSkills.status.${row.status}`)}</AdminBadge>
                  {row.synced ? <AdminBadge tone="accent">{t("hubSkills.synced")}</AdminBadge> : null}
                </div>
                {row.description ? <div style={{ fontSize: 12.5, color: c.textSecondary, marginTop: 3 }}>{row.description}</div> : null}
                {row.source ? <div style={{ fontSize: 12, color: c.textMuted, marginTop: 2 }}>{t("hubSkills.from", { source: row.source })}</div> : null}
              </div>
              <AdminButton testId="skill-open" onPress={() => setOpened(row)}>
                {t("hubSkills.open")}
              </AdminButton>
              {row.status === "published" && reviewer && writable ? (
                <AdminButton testId="skill-sync" onPress={() => (row.synced ? void setSync(row, false) : setAsking(row))}>
                  {row.synced ? t("hubSkills.sync.off") : t("hubSkills.sync.on")}
                </AdminButton>
              ) : null}
              {row.status === "published" ? (
                <AdminButton testId="skill-install" onPress={() => setInstalling(row)}>
                  {t("hubSkills.install")}
                </AdminButton>
              ) : null}
            </div>
          ))}
        </AdminCard>
      ) : null}
      {opened ? <SkillDetail cfg={cfg} row={opened} rows={rows} reviewer={reviewer} onReview={review} onClose={() => setOpened(null)} /> : null}
      {asking ? (
        <Modal label={t("hubSkills.sync.on")} testId="skill-sync-confirm" onClose={() => setAsking(null)}>
          <div style={{ display: "flex", flexDirection: "column", gap: 12, fontSize: 13.5 }}>
            <div>{t("hubSkills.sync.confirm", { name: asking.name, count: nodeCount })}</div>
            <AdminMuted>{t("hubSkills.sync.hint")}</AdminMuted>
            <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
              <AdminButton onPress={() => setAsking(null)}>{t("hubSkills.cancel")}</AdminButton>
              <AdminButton tone="primary" testId="skill-sync-yes" onPress={() => void setSync(asking, true)}>
                {t("hubSkills.sync.confirmButton")}
              </AdminButton>
            </div>
          </div>
        </Modal>
      ) : null}
      {installing ? <InstallDialog cfg={cfg} row={installing} onClose={() => setInstalling(null)} /> : null}
    </AdminPage>
  );
}

type Detail = { kind: "loading" } | { kind: "failed"; error: string } | { kind: "ready"; content: string };
type Diff = { kind: "loading" } | { kind: "first" } | { kind: "failed"; error: string } | { kind: "ready"; version: string; added: number; removed: number };

function SkillDetail({ cfg, row, rows, reviewer, onReview, onClose }: { cfg: HubConfig; row: SkillRow; rows: readonly SkillRow[]; reviewer: boolean; onReview(row: SkillRow, d: "approve" | "reject", note: string): void; onClose(): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const cachedText = skillTexts.get(`${skillCacheKey(cfg)}\u0000${row.id}`);
  const [detail, setDetail] = useState<Detail>(cachedText !== undefined ? { kind: "ready", content: cachedText } : { kind: "loading" });
  const [diff, setDiff] = useState<Diff>({ kind: "loading" });
  const [raw, setRaw] = useState(false);
  const [note, setNote] = useState("");
  const [copied, setCopied] = useState(false);
  const reviewing = reviewer && row.status === "pending";

  useEffect(() => {
    let live = true;
    void (async () => {
      const mine = await fetchHubSkillDetail(cfg, row.id);
      if (!live) return;
      if (!mine.ok) return setDetail({ kind: "failed", error: mine.error });
      const content = String(mine.skill.content);
      skillTexts.set(`${skillCacheKey(cfg)}\u0000${row.id}`, content);
      setDetail({ kind: "ready", content });
      if (!reviewing) return;
      // The full list may stop short; ask for this identifier's rows alone.
      const same = await fetchHubSkills(cfg, { includePending: true, query: row.slug });
      const prev = previousPublished(same.ok ? skillRows(same.skills) : rows, row);
      if (!live) return;
      if (!prev) return setDiff({ kind: "first" });
      const before = await fetchHubSkillDetail(cfg, prev.id);
      if (!live) return;
      if (!before.ok) return setDiff({ kind: "failed", error: before.error });
      setDiff({ kind: "ready", version: prev.version, ...lineDiffCounts(String(before.skill.content), content) });
    })();
    return () => {
      live = false;
    };
  }, [cfg, row, rows, reviewing]);

  const copy = () => {
    if (detail.kind !== "ready") return;
    void navigator.clipboard.writeText(detail.content).then(() => {
      setCopied(true);
      setTimeout(() => setCopied(false), 1500);
    });
  };

  return (
    <Modal label={row.name} width={720} testId="skill-detail" onClose={onClose}>
      <div style={{ display: "flex", flexDirection: "column", gap: 10, fontSize: 13.5 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
          <span style={{ fontWeight: 600, fontSize: 15 }}>{row.name}</span>
          {row.version ? <AdminBadge>{t("hubSkills.version", { version: row.version })}</AdminBadge> : null}
          <span style={{ flex: 1 }} />
          <AdminButton tone={raw ? "plain" : "primary"} onPress={() => setRaw(false)}>
            {t("hubSkills.detail.preview")}
          </AdminButton>
          <AdminButton tone={raw ? "primary" : "plain"} testId="skill-raw" onPress={() => setRaw(true)}>
            {t("hubSkills.detail.raw")}
          </AdminButton>
          <AdminButton onPress={copy}>{copied ? t("hubSkills.detail.copied") : t("hubSkills.detail.copy")}</AdminButton>
        </div>
        {detail.kind === "loading" ? <AdminMuted>{t("hubSkills.detail.loading")}</AdminMuted> : null}
        {detail.kind === "failed" ? <AdminNotice tone="error">{detail.error}</AdminNotice> : null}
        {detail.kind === "ready" ? (
          <div style={{ maxHeight: 360, overflow: "auto", border: `1px solid ${c.border}`, borderRadius: 8, padding: 10 }}>
            {raw ? (
              <pre data-testid="skill-content" style={{ margin: 0, whiteSpace: "pre-wrap", fontSize: 12.5 }}>
                {detail.content}
              </pre>
            ) : (
              <MarkdownText contentWidth={660} compact>
                {stripFrontMatter(detail.content)}
              </MarkdownText>
            )}
          </div>
        ) : null}
        {reviewing ? (
          <>
            <div data-testid="skill-diff" style={{ fontSize: 13 }}>
              {diff.kind === "loading" ? t("hubSkills.diff.loading") : null}
              {diff.kind === "first" ? t("hubSkills.diff.first") : null}
              {diff.kind === "failed" ? diff.error : null}
              {diff.kind === "ready"
                ? diff.added + diff.removed === 0
                  ? t("hubSkills.diff.same", { n: diff.version })
                  : t("hubSkills.diff.changed", { n: diff.version, added: diff.added, removed: diff.removed })
                : null}
            </div>
            <AdminField label={t("hubSkills.reviewNote")}>
              <AdminInput testId="skill-review-note" value={note} onChange={(e) => setNote(e.target.value)} />
            </AdminField>
            <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
              <AdminButton onPress={() => onReview(row, "reject", note)}>{t("hubSkills.reject")}</AdminButton>
              <AdminButton tone="primary" testId="skill-approve" onPress={() => onReview(row, "approve", note)}>
                {t("hubSkills.approve")}
              </AdminButton>
            </div>
          </>
        ) : (
          <div style={{ display: "flex", justifyContent: "flex-end" }}>
            <AdminButton onPress={onClose}>{t("hubSkills.close")}</AdminButton>
          </div>
        )}
      </div>
    </Modal>
  );
}

function NewSkillCard({ cfg, nodeCount, reviewer, onClose, onDone }: { cfg: HubConfig; nodeCount: number; reviewer: boolean; onClose(): void; onDone(text: string): void }) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [slug, setSlug] = useState("");
  const [slugTouched, setSlugTouched] = useState(false);
  const [version, setVersion] = useState("1.0.0");
  const [description, setDescription] = useState("");
  const [content, setContent] = useState("");
  const [sync, setSync] = useState(false);
  const [busy, setBusy] = useState(false);
  const [problems, setProblems] = useState<string[]>([]);

  const submit = async () => {
    const found = skillDraftProblems({ name, slug, version, content });
    setProblems(found);
    if (found.length > 0) return;
    setBusy(true);
    const r = await createHubSkill(cfg, { name, slug, version, description, content, auto_sync_network: sync || undefined });
    setBusy(false);
    if (!r.ok) return setProblems([r.error]);
    const status = String(r.skill.status ?? "");
    const live = status === "published" || status === "active";
    onDone(t(live ? "hubSkills.published" : "hubSkills.submitted", { name: name.trim() }));
  };

  return (
    <AdminCard title={t("hubSkills.new")} testId="skill-new">
      <div style={{ display: "grid", gridTemplateColumns: "1fr 1fr 120px", gap: 10 }}>
        <AdminField label={t("hubSkills.new.name")}>
          <AdminInput
            testId="skill-new-name"
            placeholder={t("hubSkills.new.namePh")}
            value={name}
            onChange={(e) => {
              setName(e.target.value);
              if (!slugTouched) setSlug(suggestSkillSlug(e.target.value));
            }}
          />
        </AdminField>
        <AdminField label={t("hubSkills.new.slug")}>
          <AdminInput
            testId="skill-new-slug"
            placeholder={t("hubSkills.new.slugPh")}
            value={slug}
            onChange={(e) => {
              setSlugTouched(true);
              setSlug(e.target.value);
            }}
          />
        </AdminField>
        <AdminField label={t("hubSkills.new.version")}>
          <AdminInput testId="skill-new-version" value={version} onChange={(e) => setVersion(e.target.value)} />
        </AdminField>
      </div>
      <AdminField label={t("hubSkills.new.description")}>
        <AdminInput testId="skill-new-description" placeholder={t("hubSkills.new.descriptionPh")} value={description} onChange={(e) => setDescription(e.target.value)} />
      </AdminField>
      <AdminField label={t("hubSkills.new.content")}>
        <textarea data-testid="skill-new-content" value={content} onChange={(e) => setContent(e.target.value)} rows={8} spellCheck={false} style={{ width: "100%", boxSizing: "border-box", fontFamily: "ui-monospace, monospace", fontSize: 12.5, padding: 8, borderRadius: 8, border: `1px solid ${theme.colors.border}`, background: theme.colors.bg, color: theme.colors.text }} />
      </AdminField>
      {reviewer ? (
        <label style={{ display: "flex", alignItems: "center", gap: 6, fontSize: 13 }}>
          <input type="checkbox" data-testid="skill-new-sync" checked={sync} onChange={(e) => setSync(e.target.checked)} />
          {t("hubSkills.new.sync")}
        </label>
      ) : null}
      {sync ? <AdminNotice tone="warn">{t("hubSkills.new.syncWarn", { count: nodeCount })}</AdminNotice> : null}
      {problems.map((p) => (
        <AdminNotice key={p} tone="error" testId="skill-new-problem">
          {p}
        </AdminNotice>
      ))}
      <div style={{ display: "flex", gap: 8, justifyContent: "flex-end", marginTop: 8 }}>
        <AdminButton onPress={onClose}>{t("hubSkills.cancel")}</AdminButton>
        <AdminButton tone="primary" testId="skill-new-submit" disabled={busy} onPress={() => void submit()}>
          {busy ? t("hubSkills.new.saving") : reviewer ? t("hubSkills.new.publish") : t("hubSkills.new.submit")}
        </AdminButton>
      </div>
    </AdminCard>
  );
}

type NodeRun = "running" | "done" | "timeout" | { error: string };

function InstallDialog({ cfg, row, onClose }: { cfg: HubConfig; row: SkillRow; onClose(): void }) {
  const { t } = useTranslation();
  const [nodes, setNodes] = useState<Nodes>({ kind: "loading" });
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [runs, setRuns] = useState<Record<string, NodeRun>>({});
  // Closing the dialog stops following the nodes' answers.
  const closed = useRef(false);

  useEffect(() => {
    closed.current = false;
    let live = true;
    void readNodes(cfg).then((n) => live && setNodes(n.kind === "ready" ? { kind: "ready", nodes: installCandidates(n.nodes) } : n));
    return () => {
      live = false;
      closed.current = true;
    };
  }, [cfg]);

  const install = (nodeId: string) => {
    setRuns((r) => ({ ...r, [nodeId]: "running" }));
    void (async () => {
      const sent = await installNodeSkill(cfg, nodeId, row.id);
      let out: NodeRun;
      if (!sent.ok) out = { error: sent.error };
      else {
        const answer = await waitForNodeSkillRequest(cfg, nodeId, sent.request_id, { isCancelled: () => closed.current });
        if (closed.current) return;
        out = !answer.ok ? { error: answer.error } : answer.status === "done" ? "done" : answer.status === "timeout" ? "timeout" : { error: answer.error || answer.status };
      }
      if (!closed.current) setRuns((r) => ({ ...r, [nodeId]: out }));
    })();
  };

  const candidates = nodes.kind === "ready" ? nodes.nodes : [];
  const runText = (r: NodeRun | undefined) => (r === undefined ? "" : r === "running" ? t("hubSkills.install.running") : r === "done" ? t("hubSkills.install.done") : r === "timeout" ? t("hubSkills.install.timeout") : r.error);
  return (
    <Modal label={t("hubSkills.install.title", { name: row.name })} width={480} testId="skill-install-dialog" onClose={onClose}>
      <div style={{ display: "flex", flexDirection: "column", gap: 10, fontSize: 13.5 }}>
        <div style={{ fontWeight: 600 }}>{t("hubSkills.install.title", { name: row.name })}</div>
        {nodes.kind === "loading" ? <AdminMuted>{t("hubSkills.install.loading")}</AdminMuted> : null}
        {nodes.kind === "failed" ? <AdminNotice tone="error">{t("hubSkills.install.readFailed")}</AdminNotice> : null}
        {nodes.kind === "ready" && candidates.length === 0 ? <AdminMuted>{t("hubSkills.install.none")}</AdminMuted> : null}
        {candidates.length > 0 ? (
          <>
            <label style={{ display: "flex", alignItems: "center", gap: 6 }}>
              <input type="checkbox" data-testid="skill-install-all" checked={ticked.size === candidates.length} onChange={(e) => setTicked(e.target.checked ? new Set(candidates.map((n) => n.nodeId)) : new Set())} />
              {t("hubSkills.install.all")}
            </label>
            <div style={{ maxHeight: 260, overflow: "auto", display: "flex", flexDirection: "column", gap: 4 }}>
              {candidates.map((n) => (
                <label key={n.nodeId} data-testid="skill-install-node" data-alias={n.alias} style={{ display: "flex", alignItems: "center", gap: 6 }}>
                  <input
                    type="checkbox"
                    checked={ticked.has(n.nodeId)}
                    onChange={(e) =>
                      setTicked((s) => {
                        const next = new Set(s);
                        if (e.target.checked) next.add(n.nodeId);
                        else next.delete(n.nodeId);
                        return next;
                      })
                    }
                  />
                  <span style={{ flex: 1 }}>{n.alias}</span>
                  <span data-testid="skill-install-state">{runText(runs[n.nodeId])}</span>
                </label>
              ))}
            </div>
          </>
        ) : null}
        <div style={{ display: "flex", gap: 8, justifyContent: "flex-end" }}>
          <AdminButton onPress={onClose}>{t("hubSkills.close")}</AdminButton>
          <AdminButton tone="primary" testId="skill-install-run" disabled={ticked.size === 0 || [...ticked].some((id) => runs[id] === "running")} onPress={() => [...ticked].forEach(install)}>
            {t("hubSkills.install.run", { count: ticked.size })}
          </AdminButton>
        </div>
      </div>
    </Modal>
  );
}
