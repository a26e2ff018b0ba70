// The list view: the tasks as a table in pages of 50, with sortable
// headers, resizable columns and a field popover. A CSS grid, because table
// auto-layout ignores column minimums; the header stays on top.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { isDueValue } from "#/hub/requirements/values/due";
import { offeredColumns } from "#/hub/requirements/values/column";
import { offeredPriorities } from "#/hub/requirements/values/priority";
import { t as tr } from "#/i18n/translate";
import { PeoplePicker } from "../../pickers/PeoplePicker";
import { cellEditable, gridKey, PICKER_CELLS, type CellCursor } from "./cellGrid";
import { issuesCellText, parseIssuesCell, parseTagsCell, tagsCellText } from "./cellValues";
import { hubMs } from "#/hub/hubTime";
import type { Task } from "#/hub/requirements/rows";
import { dueInfo } from "#/hub/requirements/values/due";
import { priorityCode } from "#/hub/requirements/values/priority";
import { isClosedColumn } from "#/hub/requirements/values/column";
import { usePoll } from "#/hub/poll/usePoll";
import { readStored, writeStored } from "#/platform/storage";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { priorityColor, toneColor } from "../../board/Card";
import { nextSort, sortTasks, type SortKey, type TaskSort } from "../../store/sort";
import { COLUMN_TEXT, taskText } from "../../texts";
import { listTimeText, mdText, vt } from "../texts";
import { personNamer, type CellChange, type ViewProps } from "../viewProps";
import { clampWidth, defaultFields, layoutWidths, LIST_FIELDS_KEY, moveField, readListFields, type ListField, type ListFieldId } from "./listFields";
import { exactTime, LIST_TIME_REFRESH_MS, listTime, pageSpan, shortDue } from "./listPaging";

// Fields whose values are figures and dates, set a size smaller to fit their compact widths.
const TIGHT = new Set<ListFieldId>(["due", "created", "updated", "seq"]);

const SORTABLE: Partial<Record<ListFieldId, SortKey>> = {
  seq: "seq",
  title: "title",
  owner: "owner",
  priority: "priority",
  due: "due",
  project: "project",
  status: "status",
  created: "created",
  updated: "updated",
};

// The list's sort outlives leaving the view.
const kept: { sort: TaskSort | null } = { sort: null };
const keepSort = (sort: TaskSort): TaskSort => (kept.sort = sort);

// One ticker for every relative time in the list, never behind the board's clock.
function useListClock(now: Date): Date {
  const [tick, setTick] = useState(0);
  usePoll(() => setTick(Date.now()), LIST_TIME_REFRESH_MS, []);
  return tick > now.getTime() ? new Date(tick) : now;
}

function useStoredFields(): [ListField[], (next: ListField[]) => void] {
  const [fields, setFields] = useState(() => readListFields(readStored(LIST_FIELDS_KEY)));
  const save = (next: ListField[]) => {
    setFields(next);
    writeStored(LIST_FIELDS_KEY, JSON.stringify(next));
  };
  return [fields, save];
}

export function ListView(props: ViewProps) {
  const c = theme.colors;
  const clock = useListClock(props.now);
  const [fields, setFields] = useStoredFields();
  const [sort, setSort] = useState<TaskSort | null>(kept.sort);
  const [popover, setPopover] = useState(false);
  const [cursor, setCursor] = useState<CellCursor | null>(null);
  const [draft, setDraft] = useState("");
  const gridRef = useRef<HTMLDivElement>(null);
  const [people, setPeople] = useState<{ task: Task; field: "owner" | "participants"; anchor: HTMLElement | null } | null>(null);
  // Set while an editor is open; cleared by the first commit or cancel, so a blur after Enter saves nothing more.
  const open = useRef(false);
  const fine = typeof matchMedia === "function" && matchMedia("(pointer: fine)").matches;
  const [width, setWidth] = useState(1000);
  const box = useRef<HTMLDivElement>(null);
  const nameOf = useMemo(() => personNamer(props.people), [props.people]);
  const projectOf = useMemo(() => new Map((props.projects ?? []).map((p) => [p.id, p])), [props.projects]);

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    setWidth(el.clientWidth);
    const ro = new ResizeObserver(() => setWidth(el.clientWidth));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const rows = useMemo(
    () =>
      sort
        ? sortTasks(props.tasks, sort, { ownerLabel: (t) => nameOf(t.agentOwner ?? t.owner), projectOrder: [...(props.projects ?? [])].sort((a, b) => a.sort - b.sort).map((p) => p.id) })
        : props.tasks,
    [props.tasks, sort, nameOf, props.projects],
  );
  // One key for everything that puts the list back on its first page.
  const resetKey = JSON.stringify([props.projectFilter, sort, fields.map((f) => [f.id, f.visible]), props.tasks.length]);
  const [paging, setPaging] = useState({ key: resetKey, page: 1 });
  const page = paging.key === resetKey ? paging.page : 1;
  const setPage = (n: number) => setPaging({ key: resetKey, page: n });

  const span = pageSpan(rows.length, page);
  const shown = rows.slice(span.first ? span.first - 1 : 0, span.last);
  const widths = layoutWidths(fields, Math.max(0, width - 2));
  const hasProjects = !!props.projects?.some((p) => !p.archived);
  const size = { rows: shown.length, cols: widths.length };
  const here = cursor && cursor.row < shown.length && cursor.col < widths.length ? cursor : null;
  const editableAt = (cur: CellCursor) => cellEditable(shown[cur.row], widths[cur.col].id, hasProjects);
  const startValue = (task: Task, id: ListFieldId): string =>
    id === "title"
      ? task.name
      : id === "due"
        ? task.due
        : id === "priority"
          ? task.priority
          : id === "status"
            ? task.column
            : id === "tags"
              ? tagsCellText(task.tags ?? [])
              : id === "issues"
                ? issuesCellText(task.issues ?? [])
                : (task.projectId ?? "");

  const openEditor = (cur: CellCursor) => {
    const id = widths[cur.col].id;
    if (PICKER_CELLS.has(id)) {
      const anchor = document.getElementById(`task-list-cell-${cur.row}-${cur.col}`) ?? null;
      setCursor({ ...cur, editing: false });
      setPeople({ task: shown[cur.row], field: id as "owner" | "participants", anchor });
      return;
    }
    open.current = true;
    setDraft(startValue(shown[cur.row], widths[cur.col].id));
    setCursor({ ...cur, editing: true });
  };
  const closeEditor = (then: CellCursor | null) => {
    open.current = false;
    setCursor(then);
    gridRef.current?.focus();
  };
  const commit = (value: string, then: CellCursor | null): boolean => {
    if (!here || !open.current) return true;
    const task = shown[here.row];
    const id = widths[here.col].id;
    let change: CellChange | null = null;
    if (id === "title") {
      const name = value.trim();
      if (!name) return false;
      if (name !== task.name) change = { field: "title", value: name };
    } else if (id === "due") {
      if (!isDueValue(value)) return false;
      if (value.trim() !== task.due) change = { field: "due", value: value.trim() };
    } else if (id === "priority" && value !== task.priority) change = { field: "priority", value: value as Task["priority"] };
    else if (id === "status" && value !== task.column) change = { field: "status", value: value as Task["column"] };
    else if (id === "project" && (value || null) !== (task.projectId ?? null)) change = { field: "project", value: value || null };
    else if (id === "tags") {
      const tags = parseTagsCell(value);
      if (!tags) return false;
      if (tagsCellText(tags) !== tagsCellText(task.tags ?? [])) change = { field: "tags", value: tags };
    } else if (id === "issues") {
      const issues = parseIssuesCell(value, task.issues ?? []);
      if (!issues) return false;
      if (issuesCellText(issues) !== issuesCellText(task.issues ?? [])) change = { field: "issues", value: issues };
    }
    closeEditor(then);
    if (change) void props.onCell(task, change);
    return true;
  };
  const onGridKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (!here) return;
    const editable = editableAt(here);
    if (!here.editing && e.key === "Enter" && !editable) {
      e.preventDefault();
      props.onOpen(shown[here.row]);
      return;
    }
    const action = gridKey(here, e.key, e.shiftKey, size, editable);
    if (action.kind === "none") return;
    e.preventDefault();
    if (action.kind === "move") {
      if (action.cursor?.editing) openEditor(action.cursor);
      else setCursor(action.cursor);
    } else if (action.kind === "commit") commit(draft, action.then);
    else closeEditor(action.then);
  };
  const onCellClick = (row: number, col: number) => {
    const task = shown[row];
    if (!fine) {
      props.onOpen(task);
      return;
    }
    const cur = { row, col, editing: false };
    if (here && here.row === row && here.col === col && !here.editing) {
      if (editableAt(cur)) openEditor(cur);
      else props.onOpen(task);
      return;
    }
    if (!here?.editing) setCursor(cur);
    gridRef.current?.focus();
  };

  const editor = (task: Task, id: ListFieldId) => {
    const box = { width: "100%", boxSizing: "border-box", height: 24, padding: "0 6px", borderRadius: 5, border: `1px solid ${c.accent}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13, outline: "none" } as const;
    const pick = (v: string) => commit(v, here && { ...here, editing: false });
    if (id === "priority" || id === "status" || id === "project") {
      const options: Array<[string, string]> =
        id === "priority"
          ? offeredPriorities(props.capabilities, task.priority).map((p) => [p, tr(`priority.label.${p}`)])
          : id === "status"
            ? offeredColumns(props.capabilities, task.column).map((col) => [col, taskText(COLUMN_TEXT[col])])
            : [["", vt("gantt.noProject")], ...(props.projects ?? []).filter((p) => !p.archived || p.id === task.projectId).map((p): [string, string] => [p.id, p.name])];
      return (
        <select data-testid="task-list-editor" autoFocus value={draft} onChange={(e) => pick(e.target.value)} onBlur={() => open.current && closeEditor(here && { ...here, editing: false })} style={box}>
          {options.map(([v, text]) => (
            <option key={v} value={v}>
              {text}
            </option>
          ))}
        </select>
      );
    }
    return (
      <input
        data-testid="task-list-editor"
        autoFocus
        value={draft}
        maxLength={id === "title" ? 120 : id === "tags" || id === "issues" ? 2000 : 40}
        placeholder={id === "due" ? "2026-10-01" : id === "issues" ? "owner/repo#123" : undefined}
        aria-invalid={
          id === "due" ? !isDueValue(draft) : id === "tags" ? parseTagsCell(draft) === null : id === "issues" ? parseIssuesCell(draft, task.issues ?? []) === null : !draft.trim()
        }
        onChange={(e) => setDraft(e.target.value)}
        onBlur={() => open.current && !commit(draft, here && { ...here, editing: false }) && closeEditor(here && { ...here, editing: false })}
        style={box}
      />
    );
  };
  const grid = widths.map((w) => `${w.width}px`).join(" ");
  const label = (id: ListFieldId) => vt(`tlist.field.${id}`);

  const setWidthOf = (id: ListFieldId, w: number | undefined) =>
    setFields(fields.map((f) => (f.id === id ? (w === undefined ? { id: f.id, visible: f.visible } : { ...f, width: clampWidth(id, w) }) : f)));

  const onSort = (id: ListFieldId) => {
    const key = SORTABLE[id];
    if (!key) return;
    setSort(keepSort(sort ? nextSort(sort, key) : { key, dir: "asc" }));
  };

  const cell = (t: Task, id: ListFieldId) => {
    switch (id) {
      case "seq":
        return <span style={{ color: c.textMuted }}>{t.seq ? `#${t.seq}` : "—"}</span>;
      case "title":
        return <span style={{ fontWeight: 500, color: t.archived ? c.textMuted : c.text }}>{t.name}</span>;
      case "owner":
        return <span>{nameOf(t.agentOwner ?? t.owner) || "—"}</span>;
      case "priority":
        return <span style={{ color: priorityColor(t.priority), fontWeight: 600 }}>{priorityCode(t.priority)}</span>;
      case "due": {
        const info = dueInfo(t.due, clock, isClosedColumn(t.column) || !!t.archived);
        if (!info.label) return <span style={{ color: c.textMuted }}>—</span>;
        return (
          <span title={taskText(info.label)} style={{ color: toneColor(info.tone), fontWeight: info.tone === "overdue" ? 600 : 400 }}>
            {shortDue(t.due, clock, mdText)}
          </span>
        );
      }
      case "participants":
        return <span>{(t.participants ?? []).map((p) => nameOf(p)).join("、") || "—"}</span>;
      case "project": {
        const p = t.projectId ? projectOf.get(t.projectId) : undefined;
        return p ? (
          <span style={{ display: "inline-flex", alignItems: "center", gap: 6 }}>
            <span style={{ width: 8, height: 8, borderRadius: 2, background: p.color, flex: "none" }} />
            {p.name}
          </span>
        ) : (
          <span style={{ color: c.textMuted }}>—</span>
        );
      }
      case "status":
        return <span>{taskText(COLUMN_TEXT[t.column])}</span>;
      case "created":
      case "updated": {
        const ms = hubMs(id === "created" ? t.createdAt : (t.updatedAt ?? t.createdAt));
        if (!ms) return <span style={{ color: c.textMuted }}>—</span>;
        const who = id === "updated" && t.updatedBy ? `\n${vt("tlist.updatedBy", { name: nameOf(t.updatedBy) })}` : "";
        return <span title={exactTime(ms) + who}>{listTimeText(listTime(ms, clock))}</span>;
      }
      case "issues":
        return <span>{t.issues?.length ? String(t.issues.length) : "—"}</span>;
      case "tags":
        return (
          <span style={{ display: "inline-flex", gap: 4, overflow: "hidden" }}>
            {(t.tags ?? []).map((tag) => (
              <span key={tag} style={{ padding: "0 6px", borderRadius: 4, background: `${c.accent}14`, color: c.accent, fontSize: 11 }}>
                {tag}
              </span>
            ))}
          </span>
        );
    }
  };

  const pagerText = vt(props.truncated ? "tlist.pagerLoaded" : "tlist.pager", { first: span.first, last: span.last, total: rows.length, page: span.page, pages: span.pages });
  const pagerButton = { padding: "4px 10px", borderRadius: 6, border: `1px solid ${c.border}`, background: c.card, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" } as const;

  return (
    <div data-testid="task-list-view" style={{ flex: 1, minHeight: 0, display: "flex", flexDirection: "column", gap: 8, position: "relative" }}>
      <div style={{ display: "flex", justifyContent: "flex-end" }}>
        <button type="button" data-testid="task-list-fields" aria-expanded={popover} onClick={() => setPopover((v) => !v)} style={pagerButton}>
          {vt("tlist.fields")}
        </button>
      </div>
      {popover ? <FieldPopover fields={fields} label={label} onChange={setFields} onClose={() => setPopover(false)} /> : null}
      <div
        ref={(el) => {
          box.current = el;
          gridRef.current = el;
        }}
        role="grid"
        tabIndex={0}
        data-testid="task-list-grid"
        aria-rowcount={rows.length + 1}
        aria-activedescendant={here ? `task-list-cell-${here.row}-${here.col}` : undefined}
        onKeyDown={onGridKey}
        style={{ outline: "none", flex: 1, minHeight: 0, overflow: "auto", border: `1px solid ${c.border}`, borderRadius: 10 }}>
        <div role="row" style={{ display: "grid", gridTemplateColumns: grid, position: "sticky", top: 0, zIndex: 1, background: c.bg, borderBottom: `1px solid ${c.border}`, minWidth: "fit-content" }}>
          {widths.map((w) => {
            const key = SORTABLE[w.id];
            const on = !!sort && key === sort.key;
            return (
              <div key={w.id} role="columnheader" aria-sort={on ? (sort!.dir === "asc" ? "ascending" : "descending") : "none"} style={{ position: "relative", display: "flex", alignItems: "center" }}>
                <button
                  type="button"
                  data-testid={`task-list-head-${w.id}`}
                  title={key ? vt("tlist.sortBy", { v0: label(w.id) }) : undefined}
                  onClick={() => onSort(w.id)}
                  style={{ flex: 1, minWidth: 0, textAlign: "left", padding: "9px 10px", border: "none", background: "transparent", color: c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 12, fontWeight: 600, cursor: key ? "pointer" : "default", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}
                >
                  {label(w.id)}
                  {on ? (sort!.dir === "asc" ? " ↑" : " ↓") : ""}
                </button>
                <ResizeEdge name={label(w.id)} width={w.width} onWidth={(v) => setWidthOf(w.id, v)} />
              </div>
            );
          })}
        </div>
        {shown.length ? (
          shown.map((t, row) => (
            <div
              key={t.id}
              role="row"
              data-testid="task-list-row"
              data-task={t.id}
              style={{ display: "grid", gridTemplateColumns: grid, minWidth: "fit-content", borderBottom: `1px solid ${c.border}`, cursor: "pointer", fontSize: 13, color: c.text, background: here?.row === row ? `${c.accent}08` : undefined }}
            >
              {widths.map((w, col) => (
                <div
                  key={w.id}
                  id={`task-list-cell-${row}-${col}`}
                  role="gridcell"
                  data-field={w.id}
                  aria-selected={here?.row === row && here.col === col}
                  onClick={() => onCellClick(row, col)}
                  style={{ boxShadow: here?.row === row && here.col === col ? `inset 0 0 0 2px ${c.accent}` : undefined, padding: here?.editing && here.row === row && here.col === col ? "6px 6px" : "8px 8px 8px 10px", fontSize: TIGHT.has(w.id) ? 12 : 13, lineHeight: "20px", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis", minWidth: 0 }}>
                  {here?.editing && here.row === row && here.col === col ? editor(t, w.id) : cell(t, w.id)}
                </div>
              ))}
            </div>
          ))
        ) : (
          <div data-testid="task-list-empty" style={{ padding: 40, textAlign: "center", color: c.textMuted, fontSize: 13 }}>
            {vt("tlist.empty")}
          </div>
        )}
      </div>
      <div data-testid="task-list-pager" style={{ display: "flex", alignItems: "center", justifyContent: "flex-end", gap: 10, padding: "4px 0 12px", fontSize: 12, color: c.textSecondary }}>
        <span>{pagerText}</span>
        <button type="button" data-testid="task-list-prev" disabled={span.page <= 1} onClick={() => setPage(span.page - 1)} style={{ ...pagerButton, opacity: span.page <= 1 ? 0.5 : 1 }}>
          {vt("tlist.prev")}
        </button>
        <button type="button" data-testid="task-list-next" disabled={span.page >= span.pages} onClick={() => setPage(span.page + 1)} style={{ ...pagerButton, opacity: span.page >= span.pages ? 0.5 : 1 }}>
          {vt("tlist.next")}
        </button>
      </div>
      {people ? (
        <PeoplePicker
          mode={people.field === "owner" ? "owner" : "participants"}
          kinds={people.field === "owner" && props.twoRoles ? "user" : "any"}
          title={tr(people.field === "owner" ? "picker.ownerTitle" : "picker.participantsTitle")}
          chosen={people.field === "owner" ? (people.task.owner ? [people.task.owner] : []) : [...(people.task.participants ?? [])]}
          testId="task-list-people-picker"
          people={props.people}
          meId={props.meId ?? null}
          networkId={props.networkId}
          anchor={people.anchor}
          onClose={() => {
            setPeople(null);
            gridRef.current?.focus();
          }}
          onConfirm={(chosen) => {
            const { task, field } = people;
            setPeople(null);
            gridRef.current?.focus();
            void props.onCell(task, field === "owner" ? { field: "owner", value: chosen[0] ?? null } : { field: "participants", value: chosen });
          }}
        />
      ) : null}
    </div>
  );
}

// The header's right edge: drag to set the width, double-click to drop it,
// arrow keys to nudge by 8 px. The width is stored once, when the drag ends.
function ResizeEdge({ name, width, onWidth }: { name: string; width: number; onWidth(w: number | undefined): void }) {
  const c = theme.colors;
  const drag = useRef<{ x: number; w: number } | null>(null);
  const [live, setLive] = useState<number | null>(null);
  const onDown = (e: PointerEvent<HTMLDivElement>) => {
    e.preventDefault();
    e.currentTarget.setPointerCapture(e.pointerId);
    drag.current = { x: e.clientX, w: width };
  };
  const onMove = (e: PointerEvent<HTMLDivElement>) => {
    if (drag.current) setLive(drag.current.w + e.clientX - drag.current.x);
  };
  const onUp = (e: PointerEvent<HTMLDivElement>) => {
    if (!drag.current) return;
    const w = drag.current.w + e.clientX - drag.current.x;
    drag.current = null;
    setLive(null);
    if (w !== width) onWidth(w);
  };
  const onKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
      e.preventDefault();
      onWidth(width + (e.key === "ArrowLeft" ? -8 : 8));
    }
  };
  return (
    <div
      role="separator"
      aria-orientation="vertical"
      aria-valuenow={Math.round(live ?? width)}
      tabIndex={0}
      title={vt("tlist.resize", { name })}
      aria-label={vt("tlist.resize", { name })}
      onPointerDown={onDown}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onDoubleClick={() => onWidth(undefined)}
      onKeyDown={onKey}
      style={{ position: "absolute", right: 0, top: 6, bottom: 6, width: 6, cursor: "col-resize", borderRight: `1px solid ${live === null ? c.border : c.accent}` }}
    />
  );
}

function FieldPopover({ fields, label, onChange, onClose }: { fields: ListField[]; label(id: ListFieldId): string; onChange(f: ListField[]): void; onClose(): void }) {
  const c = theme.colors;
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const away = (e: globalThis.PointerEvent) => {
      if (ref.current && !ref.current.contains(e.target as Node) && !(e.target as HTMLElement).closest?.("[data-testid='task-list-fields']")) onClose();
    };
    const esc = (e: globalThis.KeyboardEvent) => e.key === "Escape" && onClose();
    document.addEventListener("pointerdown", away);
    document.addEventListener("keydown", esc);
    return () => {
      document.removeEventListener("pointerdown", away);
      document.removeEventListener("keydown", esc);
    };
  }, [onClose]);
  const small = { border: "none", background: "transparent", color: c.textSecondary, cursor: "pointer", fontFamily: UI_FONT_FAMILY, fontSize: 12, padding: "0 4px" } as const;
  return (
    <div ref={ref} data-testid="task-list-field-popover" role="dialog" aria-label={vt("tlist.fields")} style={{ position: "absolute", right: 0, top: 34, zIndex: 5, width: 260, padding: 10, borderRadius: 10, border: `1px solid ${c.border}`, background: c.card, boxShadow: "0 8px 24px rgba(0,0,0,0.14)", fontSize: 13 }}>
      <div style={{ fontWeight: 600, marginBottom: 6 }}>{vt("tlist.fields")}</div>
      {fields.map((f, i) => (
        <div key={f.id} style={{ display: "flex", alignItems: "center", gap: 6, padding: "3px 0" }}>
          <label style={{ flex: 1, display: "flex", alignItems: "center", gap: 6 }} title={f.id === "title" ? vt("tlist.titleLocked") : undefined}>
            <input type="checkbox" data-testid={`task-list-field-${f.id}`} checked={f.visible} disabled={f.id === "title"} onChange={() => onChange(fields.map((x) => (x.id === f.id ? { ...x, visible: !x.visible } : x)))} />
            {label(f.id)}
          </label>
          <button type="button" aria-label={vt("tlist.moveUp", { name: label(f.id) })} disabled={i === 0} onClick={() => onChange(moveField(fields, f.id, -1))} style={small}>
            ↑
          </button>
          <button type="button" aria-label={vt("tlist.moveDown", { name: label(f.id) })} disabled={i === fields.length - 1} onClick={() => onChange(moveField(fields, f.id, 1))} style={small}>
            ↓
          </button>
        </div>
      ))}
      <div style={{ display: "flex", gap: 12, marginTop: 8, paddingTop: 8, borderTop: `1px solid ${c.border}` }}>
        <button type="button" data-testid="task-list-fields-reset" onClick={() => onChange(defaultFields())} style={{ ...small, color: c.accent, padding: 0 }}>
          {vt("tlist.fieldsReset")}
        </button>
        <button type="button" data-testid="task-list-widths-reset" onClick={() => onChange(fields.map((f) => ({ id: f.id, visible: f.visible })))} style={{ ...small, color: c.accent, padding: 0 }}>
          {vt("tlist.widthsReset")}
        </button>
      </div>
    </div>
  );
}
