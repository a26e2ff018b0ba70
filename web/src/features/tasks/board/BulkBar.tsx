// The bar over a selection of cards: how many are selected, the status
// change run one task at a time with its progress, and the ones that
// failed kept selected with a retry.
import type { ReactNode } from "react";
import { COLUMNS, type Column } from "#/hub/requirements/values/column";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { COLUMN_TEXT, taskText } from "../texts";
import { SelectPicker } from "./SelectPicker";

export interface BulkState {
  running: { done: number; total: number } | null;
  failed: number;
  lastColumn: Column | null;
}

export function BulkBar({ count, state, columns, onColumn, onRetry, onClear, extra }: { count: number; state: BulkState; columns: readonly Column[]; onColumn(c: Column): void; onRetry(): void; onClear(): void; extra?: ReactNode }) {
  const c = theme.colors;
  const button = { border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer", padding: "4px 6px" } as const;
  return (
    <div
      data-testid="task-bulk-bar"
      role="region"
      aria-label={taskText("已选 {n} 个任务", { n: count })}
      style={{ display: "flex", alignItems: "center", gap: 12, padding: "8px 12px", marginBottom: 10, borderRadius: 10, background: `${c.accent}12`, border: `1px solid ${c.accent}40`, fontFamily: UI_FONT_FAMILY, fontSize: 13, color: c.text }}
    >
      <span data-testid="task-bulk-count" style={{ fontWeight: 600 }}>
        {taskText("已选 {n} 个任务", { n: count })}
      </span>
      {state.running ? (
        <span data-testid="task-bulk-progress" role="status" style={{ color: c.textSecondary }}>
          {taskText("正在修改 {done}/{total}…", state.running)}
        </span>
      ) : (
        <SelectPicker
          compact
          testId="task-bulk-column"
          label={taskText("改状态…")}
          placeholder={taskText("改状态…")}
          value=""
          options={COLUMNS.filter((col) => columns.includes(col)).map((col) => ({ value: col, label: taskText(COLUMN_TEXT[col]) }))}
          onPick={(v) => onColumn(v as Column)}
        />
      )}
      {state.running ? null : extra}
      {!state.running && state.failed > 0 ? (
        <span data-testid="task-bulk-failed" role="alert" style={{ color: c.failed }}>
          {taskText("{n} 个没改成:", { n: state.failed })}
          <button type="button" data-testid="task-bulk-retry" onClick={onRetry} style={button}>
            {taskText("重试没改成的")}
          </button>
        </span>
      ) : null}
      <button type="button" data-testid="task-bulk-clear" onClick={onClear} style={{ ...button, marginLeft: "auto", color: c.textSecondary }}>
        {taskText("取消选择")}
      </button>
    </div>
  );
}
