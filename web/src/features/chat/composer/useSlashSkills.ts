// The node's skills for the slash menu, read the first time the menu opens
// in a conversation: from the node on this computer when it is one, else
// through the Hub's node request while the node reports skills at all.
import { useRef, useState } from "react";
import type { HubConfig } from "#/hub/config";
import { listNodeSkills } from "#/hub/nodeOps";
import { peekCachedSession } from "#/hub/nodes/cache";
import { listLocalNodeSkills } from "#/local/nodes";
import { viaHub } from "#/features/nodeSkills/viaHub";
import type { NodeSkill } from "./slash";

export type SlashSkillsStatus = "idle" | "loading" | "ready" | "unsupported" | "failed";

const text = (v: unknown): string => (typeof v === "string" ? v.trim() : "");
const skillsOf = (list: unknown): NodeSkill[] => (Array.isArray(list) ? list.filter((s): s is NodeSkill => !!s && typeof s === "object") : []);

export function useSlashSkills(cfg: HubConfig, alias: string): { status: SlashSkillsStatus; skills: NodeSkill[]; load(): void } {
  const [state, setState] = useState<{ status: SlashSkillsStatus; skills: NodeSkill[] }>({ status: "idle", skills: [] });
  const started = useRef(false);
  const load = () => {
    if (started.current) return;
    started.current = true;
    setState({ status: "loading", skills: [] });
    void (async () => {
      const session = peekCachedSession(cfg, alias);
      const nodeId = text(session?.node_id);
      if (nodeId) {
        const local = await listLocalNodeSkills(cfg, nodeId).catch(() => null);
        if (local?.matched) return setState(local.ok ? { status: "ready", skills: skillsOf(local.payload.skills) } : { status: "failed", skills: [] });
      }
      if (session?.skills_capable !== true) return setState({ status: "unsupported", skills: [] });
      const got = await viaHub(cfg, () => listNodeSkills(cfg, nodeId ? { node_id: nodeId } : { alias })).catch(() => null);
      setState(got?.ok ? { status: "ready", skills: skillsOf((got.value as { skills?: unknown }).skills) } : { status: "failed", skills: [] });
    })();
  };
  return { ...state, load };
}
