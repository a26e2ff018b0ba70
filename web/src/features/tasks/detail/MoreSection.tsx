// "更多": start date, parent task and issue links, folded to a one-line
// summary; whether it is open is kept across openings.
import { useState } from "react";
import type { RequirementPatch } from "#/hub/requirements/patch";
import type { Task } from "#/hub/requirements/rows";
import { theme } from "#/platform/appearance/theme";
import { readStored, writeStored } from "#/platform/storage";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { SelectPicker } from "../board/SelectPicker";
import { useTaskBoard } from "../store/boardStore";
import type { Msg } from "../texts";
import { renderMsg } from "../texts";
import { DuePicker } from "./DuePicker";
import { IssueLinks } from "./IssueLinks";
import { MORE_OPEN_KEY, moreSummary, readMoreOpen } from "./moreSection";
import { parentCandidates } from "./subtasks";
import { sectionLabel } from "./detailStyles";
import { dt } from "./texts";

type Save = (patch: RequirementPatch) => Promise<{ ok: true } | { ok: false; error: Msg }>;

export function MoreSection({ task, editable, subtasks, save }: { task: Task; editable: boolean; subtasks: boolean; save: Save }) {
  const c = theme.colors;
  const items = useTaskBoard((s) => s.items);
  const [open, setOpen] = useState(() => readMoreOpen(readStored(MORE_OPEN_KEY)));
  const [parentError, setParentError] = useState<Msg | null>(null);
  const [startError, setStartError] = useState<Msg | null>(null);
  const parentName = task.parentId ? (items.find((t) => t.id === task.parentId)?.name ?? null) : null;
  const summary = moreSummary(task, parentName);
  const toggle = () => {
    setOpen(!open);
    writeStored(MORE_OPEN_KEY, open ? "0" : "1");
  };
  const parts = [
    summary.start ? dt("more.summaryStart", { v0: summary.start }) : null,
    summary.parent ? dt("more.summaryParent", { v0: summary.parent }) : null,
    summary.issues ? dt("more.summaryIssues", { v0: summary.issues }) : null,
  ].filter(Boolean);
  const showParent = subtasks && task.parentId !== undefined;

  return (
    <section data-testid="task-more">
      <button
        type="button"
        data-testid="task-more-toggle"
        aria-expanded={open}
        onClick={toggle}
        style={{ display: "flex", alignItems: "center", gap: 8, width: "100%", padding: "6px 0", border: "none", borderTop: `1px solid ${c.border}`, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, fontWeight: 600, cursor: "pointer", textAlign: "left" }}
      >
        <span aria-hidden style={{ display: "inline-block", width: 12, fontSize: 10, color: c.textMuted }}>
          {open ? "▾" : "▸"}
        </span>
        {dt("more.title")}
        {!open ? (
          <span data-testid="task-more-summary" style={{ fontWeight: 400, fontSize: 12, color: c.textMuted, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap", minWidth: 0 }}>
            {parts.length ? parts.join(" · ") : dt("more.summaryEmpty")}
          </span>
        ) : null}
      </button>
      {open ? (
        <div style={{ display: "flex", flexDirection: "column", gap: 14, paddingTop: 8 }}>
          {task.start !== undefined ? (
            <div>
              <div style={sectionLabel()}>{dt("more.start")}</div>
              <DuePicker
                testId="task-detail-start"
                kind="start"
                value={task.start}
                editable={editable}
                timesAllowed={false}
                onPick={(v) => void save({ start: v }).then((r) => setStartError(r.ok ? null : r.error))}
              />
              {startError ? <div role="alert" style={{ fontSize: 11, color: c.failed, marginTop: 4 }}>{renderMsg(startError)}</div> : null}
            </div>
          ) : null}
          {showParent ? (
            <div data-testid="task-detail-parent">
              <div style={sectionLabel()}>{dt("more.parent")}</div>
              {editable ? (
                <SelectPicker
                  testId="task-detail-parent-picker"
                  label={dt("more.parent")}
                  value={task.parentId ?? ""}
                  noneValue=""
                  options={[
                    { value: "", label: dt("more.noParent") },
                    ...parentCandidates(task, items).map((p) => ({ value: p.task.id, label: p.task.name + (p.tooDeep ? dt("more.tooDeep") : ""), disabled: p.tooDeep })),
                  ]}
                  onPick={(v) => void save({ parent_id: v || null }).then((r) => setParentError(r.ok ? null : r.error))}
                />
              ) : (
                <div style={{ fontSize: 13 }}>{parentName ?? "—"}</div>
              )}
              {parentError ? (
                <div role="alert" data-testid="task-detail-parent-error" style={{ fontSize: 11, color: c.failed, marginTop: 4 }}>
                  {renderMsg(parentError)}
                </div>
              ) : null}
            </div>
          ) : null}
          <div>
            <div style={sectionLabel()}>{dt("issue.title")}</div>
            <IssueLinks task={task} editable={editable} save={save} />
          </div>
        </div>
      ) : null}
    </section>
  );
}
