// The message menu: three groups, left out when empty.
export type MessageMenuKey = "copySelection" | "copy" | "quote" | "recall" | "forward" | "multiSelect" | "expand" | "delete";

export interface MenuContext {
  hasText: boolean;
  hasSelection: boolean;
  canRecall: boolean;
  selecting: boolean;
  canForward: boolean;
}

export function messageMenuGroups(m: MenuContext): MessageMenuKey[][] {
  const first: MessageMenuKey[] = [];
  if (m.hasText && m.hasSelection) first.push("copySelection");
  if (m.hasText) first.push("copy", "quote");
  if (m.canRecall) first.push("recall");
  const second: MessageMenuKey[] = [];
  if (m.canForward && m.hasText) second.push("forward");
  if (!m.selecting) second.push("multiSelect");
  if (m.hasText) second.push("expand");
  return [first, second, ["delete"]].filter((g) => g.length > 0) as MessageMenuKey[][];
}

export const messageMenuKeys = (m: MenuContext): MessageMenuKey[] => messageMenuGroups(m).flat();

export const selectionBarActions = (count: number) => (count > 0 ? (["forward", "delete"] as const) : ([] as const));
