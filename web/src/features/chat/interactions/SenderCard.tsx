// The card of a message's sender, opened from its avatar: the node or
// member it resolves to in this network, with role and department, and a
// way to that agent's own conversation.
import { useEffect, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { fetchHubNodes } from "#/hub/nodes/cache";
import { fetchOrg } from "#/hub/org/departments";
import { fetchDirectory } from "#/hub/org/directory";
import { useTranslation } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import "../texts/chatLogic";
import { departmentPath, messageAvatarTarget, type AvatarAuthor, type DepartmentRef, type SenderMember, type SenderNode } from "./sender";

type Load = { kind: "loading" } | { kind: "failed" } | { kind: "ready"; nodes: SenderNode[]; members: SenderMember[]; departments: DepartmentRef[] | null; agentDepartments: Map<string, string | null>; memberDepartments: Map<string, { id: string; name: string } | null> };

const text = (v: unknown) => (typeof v === "string" ? v.trim() : "");

async function readSources(cfg: HubConfig, networkId: string): Promise<Load> {
  const [nodes, directory, org] = await Promise.allSettled([fetchHubNodes(cfg), fetchDirectory(cfg, networkId), fetchOrg(cfg, networkId)]);
  if (nodes.status === "rejected") return { kind: "failed" };
  const people = directory.status === "fulfilled" && directory.value ? directory.value.people : [];
  const agents = directory.status === "fulfilled" && directory.value ? [...directory.value.people.flatMap((p) => p.agents), ...directory.value.unowned] : [];
  return {
    kind: "ready",
    nodes: (Array.isArray(nodes.value.nodes) ? nodes.value.nodes : []) as SenderNode[],
    members: people.map((p) => ({ userId: p.userId, username: p.username, displayName: p.displayName })),
    // A failing organisation read only costs the department names.
    departments: org.status === "fulfilled" && org.value ? org.value.departments : null,
    agentDepartments: new Map(agents.filter((a) => a.departmentId !== undefined).map((a) => [a.nodeId, a.departmentId ?? null])),
    memberDepartments: new Map(people.map((p) => [p.userId, p.department])),
  };
}

export function SenderCard({ cfg, networkId, alias, author, onClose, onMessage }: { cfg: HubConfig; networkId: string; alias: string; author: AvatarAuthor | null; onClose(): void; onMessage?(alias: string): void }) {
  const { t } = useTranslation();
  const c = theme.colors;
  const [load, setLoad] = useState<Load>({ kind: "loading" });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    let live = true;
    // Without a network there is nobody to resolve the sender among.
    const reading = networkId ? readSources(cfg, networkId) : Promise.resolve<Load>({ kind: "failed" });
    void reading.then((next) => live && setLoad(next), () => live && setLoad({ kind: "failed" }));
    return () => {
      live = false;
    };
  }, [cfg, networkId, attempt]);

  const target = load.kind === "ready" ? messageAvatarTarget(author, load.nodes, load.members) : null;
  let body;
  if (load.kind === "loading") {
    body = <div style={{ fontSize: 13, color: c.textMuted }}>{t("chat.sender.loading")}</div>;
  } else if (!target || load.kind !== "ready") {
    body = (
      <div data-testid="chat-sender-unavailable" style={{ display: "flex", flexDirection: "column", gap: 10, alignItems: "flex-start", fontSize: 13, color: c.textSecondary }}>
        {t("chat.sender.unavailable")}
        <button
          type="button"
          data-testid="chat-sender-retry"
          onClick={() => {
            setLoad({ kind: "loading" });
            setAttempt((n) => n + 1);
          }}
          style={{ border: `1px solid ${c.border}`, borderRadius: 8, background: c.card, color: c.text, font: "inherit", fontSize: 12, padding: "4px 12px", cursor: "pointer" }}
        >
          {t("chat.modelPicker.retry")}
        </button>
      </div>
    );
  } else {
    const isNode = target.kind === "node";
    const nodeAlias = isNode ? text(target.node.alias) : "";
    const name = isNode ? text(target.node.display_name) || text(target.node.name) || nodeAlias : target.member.displayName || target.member.username;
    const handle = isNode ? nodeAlias : target.member.username;
    const role = isNode ? text(target.node.role) : "";
    const placed = isNode ? load.agentDepartments.get(text(target.node.node_id)) : load.memberDepartments.get(target.member.userId)?.id;
    const ownName = isNode ? undefined : load.memberDepartments.get(target.member.userId)?.name;
    const departmentId = placed ?? (isNode ? text(target.node.department_id) || null : null);
    const department = !departmentId
      ? t("chat.sender.noDepartment")
      : (load.departments && departmentPath(departmentId, load.departments)) || ownName || t("chat.sender.unknownDepartment");
    const current = isNode && nodeAlias === alias;
    const row = (label: string, value: string, testId: string) => (
      <div data-testid={testId} style={{ display: "flex", justifyContent: "space-between", gap: 12, padding: "8px 0", borderTop: `1px solid ${c.border}`, fontSize: 13 }}>
        <span style={{ color: c.textMuted }}>{label}</span>
        <span style={{ color: c.text, textAlign: "right", minWidth: 0, overflowWrap: "anywhere" }}>{value}</span>
      </div>
    );
    body = (
      <div data-testid="chat-sender-resolved" data-kind={target.kind} style={{ display: "flex", flexDirection: "column", gap: 12 }}>
        <div style={{ display: "flex", flexDirection: "column", gap: 2 }}>
          <div style={{ display: "flex", alignItems: "center", gap: 8 }}>
            <span data-testid="chat-sender-name" style={{ fontSize: 16, fontWeight: 600, color: c.text }}>
              {name}
            </span>
            {current ? (
              <span data-testid="chat-sender-current" style={{ fontSize: 11, padding: "1px 8px", borderRadius: 9, color: c.accent, background: `color-mix(in srgb, ${c.accent} 12%, transparent)` }}>
                {t("chat.sender.current")}
              </span>
            ) : null}
          </div>
          {handle && handle !== name ? <span style={{ fontSize: 12, color: c.textMuted }}>@{handle}</span> : null}
        </div>
        <div>
          {role ? row(t("chat.sender.role"), role, "chat-sender-role") : null}
          {row(t("chat.sender.department"), department, "chat-sender-department")}
        </div>
        {isNode && !current && nodeAlias && onMessage ? (
          <button type="button" data-testid="chat-sender-message" onClick={() => onMessage(nodeAlias)} style={{ alignSelf: "flex-start", border: "none", borderRadius: 8, background: c.accent, color: theme.themeMode() === "dark" ? c.bg : "#ffffff", font: "inherit", fontSize: 13, padding: "6px 16px", cursor: "pointer" }}>
            {t("chat.sender.message")}
          </button>
        ) : null}
      </div>
    );
  }
  return (
    <aside role="dialog" aria-label={t("chat.sender.title")} data-testid="chat-sender-card" style={{ position: "absolute", top: 0, right: 0, bottom: 0, width: "min(320px, 100%)", zIndex: 35, boxSizing: "border-box", display: "flex", flexDirection: "column", gap: 16, padding: 16, background: c.card, borderLeft: `1px solid ${c.border}`, boxShadow: "-8px 0 24px rgba(0,0,0,0.08)" }}>
      <div style={{ display: "flex", alignItems: "center", justifyContent: "space-between" }}>
        <span style={{ fontSize: 14, fontWeight: 600, color: c.text }}>{t("chat.sender.title")}</span>
        <button type="button" data-testid="chat-sender-return" onClick={onClose} style={{ border: "none", background: "transparent", color: c.accent, font: "inherit", fontSize: 13, cursor: "pointer", padding: 0 }}>
          {t("chat.sender.return")}
        </button>
      </div>
      {body}
    </aside>
  );
}
