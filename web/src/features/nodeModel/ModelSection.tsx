// The node page's "模型与运行时" section: the runtime and its sign-ins, the
// model editor, the node's providers, and for Codex its permission and
// reasoning cards.
import { useState } from "react";
import { fetchHubNode, type HubNode } from "#/hub/nodes/cache";
import type { NodeSectionProps } from "#/features/nodePage/sectionMounts";
import { isCodexRuntime } from "#/features/runtimeLogin/deviceLogin";
import { RuntimeLoginSection } from "#/features/runtimeLogin/RuntimeLoginSection";
import { OpenCodeV2ProviderPanel } from "#/features/opencodeV2Provider/OpenCodeV2ProviderPanel";
import { resolveNodeHotConfig } from "./hotConfig";
import { CodexPermissionCard, CodexReasoningCard } from "./CodexCards";
import { ModelEditor } from "./ModelEditor";
import { ProviderCard } from "./ProviderCard";

export { CodexPermissionCard, CodexReasoningCard, ModelEditor, OpenCodeV2ProviderPanel, ProviderCard };

export function ModelSection(p: Pick<NodeSectionProps, "cfg" | "alias" | "nodeId" | "node" | "session" | "readOnly" | "openSection">) {
  // Bumped after a change the node's model follows, so the editor reads again.
  const [generation, setGeneration] = useState(0);
  // Our own re-read holds until the page brings a newer copy of the node.
  const [refreshed, setRefreshed] = useState<{ from: HubNode | null; node: HubNode } | null>(null);
  const node = refreshed && refreshed.from === p.node ? refreshed.node : p.node;
  const nodeChanged = () => {
    const from = p.node;
    void fetchHubNode(p.cfg, { nodeId: p.nodeId, force: true }).then(
      (fresh) => {
        if (fresh.node) setRefreshed({ from, node: fresh.node });
        setGeneration((g) => g + 1);
      },
      () => setGeneration((g) => g + 1),
    );
  };
  const hot = resolveNodeHotConfig(node, null, p.session, p.readOnly);
  const codex = isCodexRuntime(hot.runtime);
  return (
    <div data-testid="node-model-section" style={{ display: "flex", flexDirection: "column", gap: 12 }}>
      <RuntimeLoginSection cfg={p.cfg} alias={p.alias} nodeId={p.nodeId} node={p.node} session={p.session} readOnly={p.readOnly} />
      {p.nodeId ? <ModelEditor key={`${p.nodeId}:${generation}`} cfg={p.cfg} nodeId={p.nodeId} node={node} session={p.session} readOnly={p.readOnly} /> : null}
      {p.nodeId && hot.openCodeV2 ? <OpenCodeV2ProviderPanel key={p.nodeId} cfg={p.cfg} nodeId={p.nodeId} readOnly={p.readOnly} onNodeChanged={nodeChanged} /> : null}
      {p.nodeId && codex ? <ProviderCard cfg={p.cfg} nodeId={p.nodeId} node={node} readOnly={p.readOnly} hot={hot.codexHot} openOverview={p.openSection ? () => p.openSection?.("overview") : undefined} /> : null}
      {p.nodeId && codex ? <CodexPermissionCard cfg={p.cfg} nodeId={p.nodeId} readOnly={p.readOnly} launcherManaged={node?.config_update_capable === true || !hot.codexHot} /> : null}
      {p.nodeId && codex ? <CodexReasoningCard cfg={p.cfg} nodeId={p.nodeId} readOnly={p.readOnly} hot={hot.codexHot} /> : null}
    </div>
  );
}
