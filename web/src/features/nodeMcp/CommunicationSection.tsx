// The node page's communication section: how the node is hosted, the
// control of its OpenCode session, and who may talk to it.
import type { HubConfig } from "#/hub/config";
import type { HubNode, HubSession } from "#/hub/nodes/cache";
import { HostingPanel } from "#/features/nodeHosting/HostingPanel";
import { SessionControlPanel } from "#/features/sessionControl/SessionControlPanel";
import type { NodeSectionKey } from "#/features/nodePage/sections";
import { NodeMcpView } from "./NodeMcpView";

export function CommunicationSection(p: { cfg: HubConfig; alias: string; nodeId: string; node: HubNode | null; session: HubSession | null; readOnly: boolean; openSection?: (key: NodeSectionKey) => void }) {
  return (
    <div style={{ display: "flex", flexDirection: "column", gap: 20 }}>
      <HostingPanel cfg={p.cfg} nodeId={p.nodeId} node={p.node} readOnly={p.readOnly} />
      <SessionControlPanel cfg={p.cfg} alias={p.alias} session={p.session} readOnly={p.readOnly} />
      <NodeMcpView cfg={p.cfg} nodeId={p.nodeId} node={p.node} session={p.session} readOnly={p.readOnly} onManagePermissions={p.openSection ? () => p.openSection?.("permissions") : undefined} />
    </div>
  );
}
