// Where the node page's sections that other features build plug in (the
// rules editor, the skills and project files browsers, the logs view). A
// section without an entry is not offered on the page.
import type { ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { NodeFilesView } from "#/features/nodeFiles/NodeFilesView";
import { NodeLogsView } from "#/features/nodeLogs/NodeLogsView";
import { ModelSection } from "#/features/nodeModel/ModelSection";
import { CommunicationSection } from "#/features/nodeMcp/CommunicationSection";
import { NodeRulesView } from "#/features/nodeRules/NodeRulesView";
import { NodeSecretsSection } from "#/features/nodeSecrets/NodeSecretsSection";
import { NodeSkillsView } from "#/features/nodeSkills/NodeSkillsView";
import { NodeTaskPanel } from "#/features/nodeTasks/NodeTaskPanel";
import { PermissionInsights } from "#/features/nodePermissions/InsightPanels";
import { PermissionsSection } from "#/features/nodePermissions/PermissionsSection";
import { NodeSchedulesSection } from "#/features/schedules/NodeSchedulesSection";
import type { NodeSectionKey } from "./sections";

export interface NodeSectionProps {
  cfg: HubConfig;
  alias: string;
  nodeId: string;
  node: HubNode | null;
  session: HubSession | null;
  // The node runs on this machine (its files and logs are read directly).
  local: boolean;
  // The Hub could not be reached: only this machine's reader is used.
  offline: boolean;
  readOnly: boolean;
  // Moves the page to another of its sections, when that one is offered.
  openSection?: (key: NodeSectionKey) => void;
  // The section is given the page's height to fill (rules, logs).
  fill?: boolean;
}

export type NodeSectionView = (props: NodeSectionProps) => ReactNode;

// rules: nodeRules, skills: nodeSkills, files: nodeFiles, logs: nodeLogs,
// secrets: nodeSecrets, tasks: nodeTasks, communication: nodeHosting, sessionControl and nodeMcp, schedules: schedules, permissions: nodePermissions,
// model: runtimeLogin and nodeModel.
export const NODE_SECTION_VIEWS: Partial<Record<Exclude<NodeSectionKey, "overview" | "danger">, NodeSectionView>> = {
  model: (p) => <ModelSection cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} node={p.node} session={p.session} readOnly={p.readOnly} openSection={p.openSection} />,
  secrets: (p) => <NodeSecretsSection cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} node={p.node} session={p.session} readOnly={p.readOnly} />,
  rules: (p) => <NodeRulesView cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} session={p.session} fill={p.fill} />,
  skills: (p) => <NodeSkillsView cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} session={p.session} />,
  files: (p) => <NodeFilesView cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} session={p.session} />,
  tasks: (p) => <NodeTaskPanel cfg={p.cfg} alias={p.alias} nodeId={p.nodeId || null} />,
  communication: (p) => <CommunicationSection cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} node={p.node} session={p.session} readOnly={p.readOnly} openSection={p.openSection} />,
  schedules: (p) => <NodeSchedulesSection cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} readOnly={p.readOnly} />,
  permissions: (p) => (
    <>
      <PermissionsSection cfg={p.cfg} nodeId={p.nodeId} node={p.node} readOnly={p.readOnly} />
      {p.offline ? null : <PermissionInsights cfg={p.cfg} nodeId={p.nodeId} />}
    </>
  ),
  logs: (p) => <NodeLogsView cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} session={p.session} offline={p.offline} fill={p.fill} />,
};

export const sectionMounted = (key: NodeSectionKey): boolean => key === "overview" || key === "danger" || NODE_SECTION_VIEWS[key as keyof typeof NODE_SECTION_VIEWS] !== undefined;
