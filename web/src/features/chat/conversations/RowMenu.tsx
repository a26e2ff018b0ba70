// The conversation row's menu, placed beside the pointer or its button and
// turned back into the window near its edges.
import { PointMenu } from "#/ui/PointMenu";
import type { RowMenuItem, RowMenuItemId } from "../flags/rowMenu";

export interface RowMenuProps {
  items: RowMenuItem[];
  x: number;
  y: number;
  onPick(id: RowMenuItemId): void;
  onClose(): void;
}

export function RowMenu({ items, x, y, onPick, onClose }: RowMenuProps) {
  return <PointMenu testId="conversation-row-menu" items={items.map((item) => ({ ...item, danger: item.id === "hide" }))} x={x} y={y} onPick={onPick} onClose={onClose} />;
}
