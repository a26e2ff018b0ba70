// The groups of the conversation's info panel, in their order; a group
// without rows is left out.
import type { NodeSectionKey } from "#/features/nodePage/sections";

export type AccountRow = "agyLogin" | "codexLogin" | "codexModelSource" | "grokLogin";
export type ChatInfoRow = "alias" | "department" | AccountRow | "search" | "searchFiles" | "btw" | "fork" | "pin" | "mute" | "windowPin" | `section:${NodeSectionKey}`;
export type ChatInfoGroupKey = "profile" | "actions" | "preferences" | "node";

export interface ChatInfoFacts {
  // The reader may open the agent's node.
  nodeOpenable: boolean;
  hasDepartment: boolean;
  accounts: readonly AccountRow[];
  searchFiles: boolean;
  sideQuestions: boolean;
  fork: boolean;
  pin: boolean;
  mute: boolean;
  windowPin: boolean;
  // The node's sections this reader may see, as the node page decides them.
  sections: readonly NodeSectionKey[];
}

// Sections the node group offers; overview and danger zone stay on the node page.
const NODE_GROUP: readonly NodeSectionKey[] = ["rules", "skills", "secrets", "permissions", "model"];

export function chatInfoGroups(f: ChatInfoFacts): { key: ChatInfoGroupKey; rows: ChatInfoRow[] }[] {
  const profile: ChatInfoRow[] = f.nodeOpenable ? ["alias", ...(f.hasDepartment ? (["department"] as const) : []), ...f.accounts] : [...f.accounts];
  const actions: ChatInfoRow[] = ["search"];
  if (f.searchFiles) actions.push("searchFiles");
  if (f.sideQuestions) actions.push("btw");
  if (f.fork) actions.push("fork");
  const preferences: ChatInfoRow[] = [];
  if (f.pin) preferences.push("pin");
  if (f.mute) preferences.push("mute");
  if (f.windowPin) preferences.push("windowPin");
  const node: ChatInfoRow[] = f.nodeOpenable ? NODE_GROUP.filter((k) => f.sections.includes(k)).map((k) => `section:${k}` as const) : [];
  const groups: { key: ChatInfoGroupKey; rows: ChatInfoRow[] }[] = [
    { key: "profile", rows: profile },
    { key: "actions", rows: actions },
    { key: "preferences", rows: preferences },
    { key: "node", rows: node },
  ];
  return groups.filter((g) => g.rows.length > 0);
}
