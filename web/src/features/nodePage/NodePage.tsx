// The node page: a header card with the node's chips, status and degraded
// mark, the rail of its sections and the chosen section. Loading, not found
// and error states; in the desktop shell a node the Hub cannot be asked
// about still shows its logs on this machine.
import { useEffect, useLayoutEffect, useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { useTranslation } from "#/i18n/translate";
import { isLocalNodeForScope } from "#/local/nodes";
import { localNodeLogsScope } from "#/local/scope";
import { theme } from "#/platform/appearance/theme";
import { isDesktopShell } from "#/platform/isDesktopShell";
import { readStored, writeStored } from "#/platform/storage";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { reportedCatalogSize } from "#/features/agents/rows";
import { DangerSection } from "./DangerSection";
import { DEGRADED_TIP_MS, diagnosticLine, extractWorktreeMetadata, LAYER_HINT, nodeDegraded, statusLabel } from "./facts";
import { OverviewSection } from "./OverviewSection";
import { departmentFact } from "./pageReads";
import { NODE_SECTION_VIEWS, sectionMounted, type NodeSectionProps } from "./sectionMounts";
import { chosenSection, COMPACT_WIDTH, CONTENT_MAX_WIDTH, fillsPage, NODE_SECTION_GROUPS, sectionMemoryKey, visibleSections, type NodeSectionKey } from "./sections";
import { MoreSheet, SectionSheet } from "./PhoneSheets";
import { leaveWhenConfirmed, setLeavePrompt } from "./sectionLeave";
import { Button, Notice } from "./ui";
import { Modal } from "#/ui/Modal";
import { useNodePage } from "./useNodePage";
import { tz } from "./zhTexts";
import "./texts";

declare const __RAVO_PROGRAM_VERSION__: string;

export interface NodePageProps {
  cfg: HubConfig;
  alias: string;
  mode: "info" | "detail";
  readOnly?: boolean;
  // The section the page was asked to open on (the rules, the runtime sign-in).
  focus?: NodeSectionKey;
}

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : typeof v === "number" && Number.isFinite(v) ? String(v) : "");

function useWidth() {
  const ref = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(CONTENT_MAX_WIDTH);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);
  return [ref, width] as const;
}

function Chip({ children }: { children: string }) {
  const c = theme.colors;
  return <span style={{ padding: "2px 8px", borderRadius: 6, fontSize: 11.5, color: c.textSecondary, background: `color-mix(in srgb, ${c.text} 7%, transparent)`, whiteSpace: "nowrap" }}>{children}</span>;
}

export function NodePage({ cfg, alias, mode, readOnly = false, focus }: NodePageProps) {
  const { t } = useTranslation();
  const c = theme.colors;
  const memoryKey = sectionMemoryKey(mode, cfg, alias);
  const [picked, setPicked] = useState<string | null>(() => focus ?? readStored(memoryKey));
  const provisional = (picked as NodeSectionKey | null) ?? "overview";
  const page = useNodePage(cfg, alias, provisional);
  const [ref, width] = useWidth();
  const [tipOpen, setTipOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const [sheet, setSheet] = useState<"sections" | "more" | null>(null);
  // On a narrow page the rules editor takes the room of the header while it
  // has the keyboard.
  const [editingRules, setEditingRules] = useState(false);
  useEffect(() => {
    if (!tipOpen) return;
    const timer = setTimeout(() => setTipOpen(false), DEGRADED_TIP_MS);
    return () => clearTimeout(timer);
  }, [tipOpen]);

  const { snap } = page;
  const session = snap.session;
  const node = snap.node;
  const status = text(session?.status).toLowerCase();
  const online = status !== "offline" && status !== "down" && status !== "";
  const local = isDesktopShell() && isLocalNodeForScope(localNodeLogsScope(cfg), page.nodeId, alias);
  const visible = visibleSections({
    hasRulesTarget: !!page.nodeId,
    skillsCapable: session?.skills_capable === true,
    secretsAllowed: session?.secrets_capable !== false,
    permissionsAllowed: node?.permissions_section !== false,
    readOnly,
    mounted: sectionMounted,
  });
  const section = chosenSection(picked, visible);
  // A section with unsaved work (the rules editor's text) is left, for
  // another section or another screen, only once the user says so.
  const [leaving, setLeaving] = useState<(() => void) | null>(null);
  useEffect(() => setLeavePrompt((proceed) => setLeaving(() => proceed)), []);
  const go = (key: NodeSectionKey) => {
    setPicked(key);
    writeStored(memoryKey, key);
  };
  const pick = (key: NodeSectionKey) => {
    setSheet(null);
    if (key === section) return;
    leaveWhenConfirmed(() => go(key));
  };
  const sectionProps: NodeSectionProps = { cfg, alias, nodeId: page.nodeId, node, session, local, offline: false, readOnly, openSection: (key) => visible.includes(key) && pick(key), fill: fillsPage(section) };

  if (page.state === "loading")
    return (
      <div data-testid="node-page" data-state="loading" style={{ flex: 1, display: "flex", alignItems: "center", justifyContent: "center", color: c.textMuted, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}>
        {t("nodePage.loading")}
      </div>
    );
  if (page.state === "not_found" || page.state === "error") {
    const offlineLogs = page.state === "error" && isDesktopShell() && page.offlineNodeId && NODE_SECTION_VIEWS.logs;
    return (
      <div data-testid="node-page" data-state={page.state} style={{ flex: 1, minHeight: 0, overflowY: "auto", fontFamily: UI_FONT_FAMILY }}>
        <div style={{ maxWidth: CONTENT_MAX_WIDTH, margin: "0 auto", padding: "40px 24px", display: "flex", flexDirection: "column", alignItems: offlineLogs ? "stretch" : "center", gap: 10, textAlign: offlineLogs ? "left" : "center" }}>
          {offlineLogs ? (
            <>
              <h2 style={{ margin: 0, fontSize: 18, color: c.text }}>{alias}</h2>
              <Notice tone="warning" testId="node-offline-logs">
                {t("nodePage.offlineLogs")}
              </Notice>
              <div>
                <Button onClick={page.refresh}>{t("nodePage.retryConnect")}</Button>
              </div>
              {NODE_SECTION_VIEWS.logs!({ ...sectionProps, nodeId: page.offlineNodeId!, local: true, offline: true })}
            </>
          ) : page.state === "not_found" ? (
            <>
              <span style={{ fontSize: 15, fontWeight: 650, color: c.text }}>{t("nodePage.notFound.title")}</span>
              <span style={{ fontSize: 13, color: c.textSecondary }}>{t("nodePage.notFound.body", { alias })}</span>
            </>
          ) : (
            <>
              <span style={{ fontSize: 15, fontWeight: 650, color: c.text }}>{t("nodePage.error.title")}</span>
              <span style={{ fontSize: 13, color: c.textSecondary }}>{t("nodePage.error.body")}</span>
              <Button kind="primary" testId="node-page-retry" onClick={page.refresh}>
                {t("nodePage.retry")}
              </Button>
            </>
          )}
        </div>
      </div>
    );
  }

  const degraded = nodeDegraded(session);
  const version = text(session?.version).replace(/^v/i, "");
  const chips = [text(session?.runtime), text(session?.model), version ? `v${version}` : "", text(session?.hostname) || cfg.serverUrl.replace(/^https?:\/\//, "").replace(/\/+$/, "")].filter(Boolean);
  const lifecycleState = text(node?.lifecycle_state);
  const diagnostic = diagnosticLine({
    alias,
    nodeId: page.nodeId,
    networkId: text(session?.network_id) || cfg.networkId,
    status,
    runtime: text(session?.runtime),
    openCodeGeneration: text(session?.opencode_generation),
    openCodeMode: text(session?.opencode_mode),
    agentVersion: text(session?.version),
    model: text(session?.model),
    catalogSize: session ? reportedCatalogSize(session) : null,
    appVersion: typeof __RAVO_PROGRAM_VERSION__ === "string" ? __RAVO_PROGRAM_VERSION__ : "",
  });
  const identityNotice = node
    ? null
    : !snap.nodesRead
      ? t("nodePage.identity.loading")
      : page.nodeId
        ? snap.nodesFailed
          ? t("nodePage.identity.listFailed")
          : t("nodePage.identity.missing")
        : t("nodePage.identity.unregistered");
  const label = statusLabel(status, online);
  const department = departmentFact(page.departments, node);
  const departmentText = department.kind === "path" ? department.path : department.kind === "unassigned" ? t("nodePage.fact.unassigned") : "";
  const view = section !== "overview" && section !== "danger" ? NODE_SECTION_VIEWS[section] : undefined;
  const phone = width < COMPACT_WIDTH;
  // The rules editor and the logs take the height the page has left; the
  // page scrolls only once they are down to their least height.
  const fill = fillsPage(section);
  const copy = (value: string) => {
    void navigator.clipboard?.writeText(value).then(() => setCopied(true), () => {});
  };

  return (
    <div
      ref={ref}
      data-testid="node-page"
      data-state="ready"
      data-section={section}
      data-fill={fill ? "1" : undefined}
      style={{ flex: 1, minHeight: 0, overflowY: "auto", fontFamily: UI_FONT_FAMILY, color: c.text, ...(fill ? { display: "flex", flexDirection: "column" } : {}) }}
    >
      <div
        style={{
          maxWidth: CONTENT_MAX_WIDTH,
          margin: "0 auto",
          padding: fill ? "18px 22px 22px" : "18px 22px 32px",
          display: "flex",
          flexDirection: "column",
          gap: 14,
          ...(fill ? { flex: "1 0 auto", width: "100%", maxWidth: CONTENT_MAX_WIDTH + 44, boxSizing: "border-box" as const } : {}),
        }}
      >
        {editingRules && phone ? null : (
        <header data-testid="node-header" style={{ border: `1px solid ${c.border}`, borderRadius: 14, background: c.card, padding: "16px 18px", display: "flex", flexDirection: "column", gap: 10 }}>
          <div style={{ display: "flex", alignItems: "center", gap: 10, flexWrap: "wrap" }}>
            <h2 style={{ margin: 0, fontSize: 19, fontWeight: 700, letterSpacing: -0.2 }}>{alias}</h2>
            <span data-testid="node-status" style={{ display: "inline-flex", alignItems: "center", gap: 5, fontSize: 12, fontWeight: 600, color: online ? c.running : c.textMuted }}>
              <span style={{ width: 8, height: 8, borderRadius: "50%", background: online ? c.running : c.rest }} />
              {label}
            </span>
            {local ? <span style={{ fontSize: 11, fontWeight: 600, padding: "1px 7px", borderRadius: 6, color: c.accent, background: `color-mix(in srgb, ${c.accent} 13%, transparent)` }}>{t("agents.localTag")}</span> : null}
            {degraded.length > 0 ? (
              <button
                type="button"
                data-testid="node-degraded"
                aria-label={t("agents.row.degradedSpoken", { labels: degraded.map((d) => d.label).join("、") })}
                title={t("nodePage.degradedTip")}
                onClick={() => setTipOpen(true)}
                style={{ padding: "2px 9px", borderRadius: 999, border: "none", fontFamily: "inherit", fontSize: 11.5, fontWeight: 600, color: c.blocked, background: `color-mix(in srgb, ${c.blocked} 14%, transparent)`, cursor: "pointer" }}
              >
                {t("agents.row.degraded", { label: degraded[0].label })}
              </button>
            ) : null}
            <span style={{ flex: 1 }} />
            {phone ? (
              <Button testId="node-more-open" onClick={() => setSheet("more")}>
                {t(copied ? "nodePage.copied" : "nodePage.sheet.more")}
              </Button>
            ) : (
              <Button onClick={() => copy(diagnostic)}>{t(copied ? "nodePage.copied" : "nodePage.copyDiagnostic")}</Button>
            )}
          </div>
          <div style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
            {chips.map((chip) => (
              <Chip key={chip}>{chip}</Chip>
            ))}
          </div>
          {tipOpen ? (
            <div data-testid="node-degraded-tip" style={{ display: "flex", flexDirection: "column", gap: 4, fontSize: 12, color: c.textSecondary }}>
              {degraded.map((d) => (
                <div key={`${d.layer}|${d.label}`}>
                  {d.label}
                  {LAYER_HINT[d.layer] ? ` — ${tz(LAYER_HINT[d.layer])}` : ""}
                </div>
              ))}
            </div>
          ) : null}
          <div data-testid="node-diagnostic" style={{ fontSize: 11, color: c.textMuted, fontFamily: "ui-monospace, SFMono-Regular, Menlo, monospace", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }} title={diagnostic}>
            {diagnostic}
          </div>
          {identityNotice ? <div style={{ fontSize: 12, color: c.blocked }}>{identityNotice}</div> : null}
        </header>
        )}
        <div style={{ display: "flex", gap: 18, alignItems: fill && !phone ? "stretch" : "flex-start", flexDirection: width < 640 ? "column" : "row", ...(fill ? { flex: "1 1 auto" } : {}) }}>
          {phone ? (
            <button
              type="button"
              data-testid="node-section-picker"
              aria-label={t("nodePage.sheet.sections")}
              onClick={() => setSheet("sections")}
              style={{ alignSelf: "stretch", display: "flex", alignItems: "center", gap: 8, padding: "9px 12px", borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: "inherit", fontSize: 13.5, fontWeight: 600, cursor: "pointer" }}
            >
              <span style={{ flex: 1, textAlign: "left" }}>{t(`nodePage.section.${section}`)}</span>
              <span aria-hidden style={{ color: c.textMuted, fontSize: 12 }}>
                {t("nodePage.sheet.sections")} ▾
              </span>
            </button>
          ) : (
          <nav aria-label={t("nodePage.sections")} style={{ flex: "none", alignSelf: "flex-start", width: width < 640 ? "100%" : 168, display: "flex", flexDirection: width < 640 ? "row" : "column", flexWrap: "wrap", gap: 2 }}>
            {NODE_SECTION_GROUPS.map((group, gi) => {
              const keys = group.filter((k) => visible.includes(k));
              if (keys.length === 0) return null;
              return (
                <div key={gi} style={{ display: "flex", flexDirection: width < 640 ? "row" : "column", gap: 2, paddingTop: gi === 0 ? 0 : 6, marginTop: gi === 0 ? 0 : 4, borderTop: gi === 0 || width < 640 ? "none" : `1px solid ${c.border}` }}>
                  {keys.map((k) => {
                    const active = k === section;
                    return (
                      <button
                        key={k}
                        type="button"
                        data-testid={`node-section-${k}`}
                        aria-current={active ? "page" : undefined}
                        aria-label={active ? t("nodePage.currentSection", { label: t(`nodePage.section.${k}`) }) : undefined}
                        onClick={() => pick(k)}
                        style={{
                          textAlign: "left",
                          padding: "7px 10px",
                          borderRadius: 8,
                          border: "none",
                          cursor: "pointer",
                          fontFamily: "inherit",
                          fontSize: 13,
                          fontWeight: active ? 650 : 500,
                          color: k === "danger" ? c.failed : active ? c.accent : c.textSecondary,
                          background: active ? `color-mix(in srgb, ${k === "danger" ? c.failed : c.accent} 11%, transparent)` : "transparent",
                        }}
                      >
                        {t(`nodePage.section.${k}`)}
                      </button>
                    );
                  })}
                </div>
              );
            })}
          </nav>
          )}
          <main
            style={{ flex: 1, minWidth: 0, display: "flex", flexDirection: "column", gap: 12, alignSelf: fill && phone ? "stretch" : undefined }}
            onFocus={(e) => setEditingRules(section === "rules" && (e.target as HTMLElement).hasAttribute("data-rules-editor"))}
            onBlur={() => setEditingRules(false)}
          >
            {editingRules && phone ? null : <h3 style={{ margin: "2px 0 0", fontSize: 15, fontWeight: 650 }}>{section === "tasks" ? t(["working", "running", "busy"].includes(status) ? "nodePage.tasks.current" : "nodePage.tasks.recent") : t(`nodePage.section.${section}`)}</h3>}
            {section === "overview" ? (
              <OverviewSection
                cfg={cfg}
                alias={alias}
                nodeId={page.nodeId}
                node={node}
                session={session}
                readOnly={readOnly}
                width={Math.max(0, width - 230)}
                departmentLabel={departmentText}
                hostSupervisors={page.hostSupervisors}
                reread={page.reread}
              />
            ) : section === "danger" ? (
              <DangerSection
                cfg={cfg}
                nodeId={page.nodeId}
                node={node}
                worktree={extractWorktreeMetadata(node, session)}
                facts={{ alias, online, lifecycleState, controllable: node?.lifecycle_controllable === true, configUpdates: node ? node.config_updates_supported !== false : null }}
                refresh={page.refresh}
                readSeq={page.snap}
                infoView={mode === "info"}
              />
            ) : view ? (
              view(sectionProps)
            ) : null}
          </main>
          {sheet === "sections" ? <SectionSheet visible={visible} current={section} onPick={pick} onClose={() => setSheet(null)} /> : null}
          {sheet === "more" ? (
            <MoreSheet
              onCopyAlias={() => {
                setSheet(null);
                copy(alias);
              }}
              onCopyDiagnostic={() => {
                setSheet(null);
                copy(diagnostic);
              }}
              onClose={() => setSheet(null)}
            />
          ) : null}
          {leaving ? (
            <Modal label={t("nodePage.leave.title")} onClose={() => setLeaving(null)} testId="node-leave-confirm">
              <div style={{ display: "flex", flexDirection: "column", gap: 12 }}>
                <h3 style={{ margin: 0, fontSize: 15 }}>{t("nodePage.leave.title")}</h3>
                <div style={{ fontSize: 13, color: c.textSecondary, lineHeight: 1.55 }}>{t("nodePage.leave.body")}</div>
                <div style={{ display: "flex", justifyContent: "flex-end", gap: 8 }}>
                  <Button testId="node-leave-stay" onClick={() => setLeaving(null)}>
                    {t("nodePage.leave.stay")}
                  </Button>
                  <Button
                    kind="danger"
                    testId="node-leave-go"
                    onClick={() => {
                      setLeaving(null);
                      leaving();
                    }}
                  >
                    {t("nodePage.leave.discard")}
                  </Button>
                </div>
              </div>
            </Modal>
          ) : null}
        </div>
      </div>
    </div>
  );
}
