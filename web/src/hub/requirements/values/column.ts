// Status columns in board order; done and abandoned are the closed ones.
export const COLUMNS = ["pool", "doing", "done", "abandoned"] as const;
export type Column = (typeof COLUMNS)[number];
export const OPEN_COLUMNS: readonly Column[] = ["pool", "doing"];

export const isColumn = (v: unknown): v is Column => typeof v === "string" && (COLUMNS as readonly string[]).includes(v);
export const readColumn = (v: unknown): Column => (isColumn(v) ? v : "pool");
export const isClosedColumn = (c: Column): boolean => c === "done" || c === "abandoned";

export function offeredColumns(capabilities: readonly string[], current?: Column): Column[] {
  return COLUMNS.filter((c) => c !== "abandoned" || capabilities.includes("column_abandoned") || current === "abandoned");
}
