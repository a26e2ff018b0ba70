// One task's detail: every field edited in place, people through the
// picker, the description through the rich editor, the checklist and the
// last comments. A drawer beside the board, or the whole page of the task
// window. Writes go through the board's write paths.
import { useEffect, useRef, useState, type CSSProperties, type ReactNode } from "react";
import type { HubConfig } from "#/hub/config";
import { uploadAttachment } from "#/features/chat/attachments/upload";
import { getRequirementOnHub, setChecklistItemOnHub } from "#/hub/requirements/client";
import type { RequirementPatch } from "#/hub/requirements/patch";
import { needsFullText, personKey, type Person, type Task } from "#/hub/requirements/rows";
import { offeredColumns, type Column } from "#/hub/requirements/values/column";
import { offeredPriorities } from "#/hub/requirements/values/priority";
import { t } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { priorityColor } from "../board/Card";
import { SelectPicker } from "../board/SelectPicker";
import { PeoplePicker } from "../pickers/PeoplePicker";
import type { PickerKinds, PickerMode } from "../pickers/people";
import { addTag, tagSuggestions } from "../pickers/tags";
import { useBoardPeople } from "../pickers/useBoardPeople";
import { taskBoard, useTaskBoard } from "../store/boardStore";
import { replaceTask } from "../store/merge";
import type { BoardWrites } from "../store/writes";
import { COLUMN_TEXT, renderMsg, taskText, type Msg } from "../texts";
import { ChecklistEditor } from "./ChecklistEditor";
import { Comments } from "./Comments";
import { Description } from "./Description";
import { DuePicker } from "./DuePicker";
import { LateReplies } from "./LateReplies";
import { MoreSection } from "./MoreSection";
import { ParentLine, Subtasks } from "./Subtasks";
import { taskLink } from "./taskLink";
import { blurNeedsSave, fieldPatch, SAVED_TOAST_MS, type FieldEdit, type SentMark } from "./rules";
import { dt } from "./texts";

export interface TaskDetailProps {
  cfg: HubConfig;
  scope: string;
  taskId: string;
  writes: BoardWrites;
  twoColumns: boolean;
  onClose?: () => void;
  onOpenWindow?: (task: Task) => Promise<boolean>;
  // A task window offers no archiving.
  archivable?: boolean;
  // Another task named here (a parent or a subtask).
  onOpenTask?: (id: string) => void;
}

type SaveState = { kind: "idle" } | { kind: "saving"; what: "field" | "status" | "people" } | { kind: "saved" } | { kind: "failed"; error: Msg };

type PickerOpen = { field: "owner" | "agent_owner" | "participants"; anchor: HTMLElement | null };

export function TaskDetail({ cfg, scope, taskId, writes, twoColumns, onClose, onOpenWindow, onOpenTask, archivable = true }: TaskDetailProps) {
  const c = theme.colors;
  const task = useTaskBoard((s) => (s.scope === scope ? s.items.find((x) => x.id === taskId) : undefined));
  const capabilities = useTaskBoard((s) => s.capabilities);
  const people = useTaskBoard((s) => s.people);
  const meId = useTaskBoard((s) => s.meId);
  const twoRoles = useTaskBoard((s) => s.twoRoles);
  const projects = useTaskBoard((s) => s.projects);
  const items = useTaskBoard((s) => s.items);
  const catalog = useTaskBoard((s) => s.tagCatalog);
  const peopleState = useBoardPeople(cfg, scope);
  const [save, setSave] = useState<SaveState>({ kind: "idle" });
  const [picker, setPicker] = useState<PickerOpen | null>(null);
  const [windowFailed, setWindowFailed] = useState(false);
  const lastSent = useRef<SentMark | null>(null);
  const cancelled = useRef(false);
  const [fetchFailed, setFetchFailed] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);

  // A summary row lacks the description and checklist: read the whole task first.
  const summary = !!task && needsFullText(task);
  useEffect(() => {
    if (!summary) return;
    let live = true;
    getRequirementOnHub(cfg, taskId).then(
      (full) => {
        if (full) taskBoard.updateItems(scope, (list) => replaceTask(list, full));
        else if (live) setFetchFailed(taskId);
      },
      () => live && setFetchFailed(taskId),
    );
    return () => {
      live = false;
    };
    // The scope names the account.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [summary, taskId, scope]);

  useEffect(() => {
    if (!copied) return;
    const timer = setTimeout(() => setCopied(false), SAVED_TOAST_MS);
    return () => clearTimeout(timer);
  }, [copied]);

  useEffect(() => {
    if (save.kind !== "saved") return;
    const timer = setTimeout(() => setSave({ kind: "idle" }), SAVED_TOAST_MS);
    return () => clearTimeout(timer);
  }, [save]);

  if (!task) {
    return (
      <div data-testid="task-detail-missing" style={{ padding: 24, color: c.textMuted, fontSize: 13 }}>
        {taskText("这条需求已不存在")}
      </div>
    );
  }
  const readOnly = task.readOnly === true;
  const archived = task.archived === true;
  const editable = !readOnly && !archived;

  const send = async (patch: RequirementPatch | null, what: "field" | "people" = "field") => {
    if (!patch) return;
    setSave({ kind: "saving", what });
    const result = await writes.patch(task.id, patch);
    setSave(result.ok ? { kind: "saved" } : { kind: "failed", error: result.error });
  };
  const edit = (e: FieldEdit, what: "field" | "people" = "field") => void send(fieldPatch(task, e), what);
  const saveText = (field: "name" | "description", value: string) => {
    if (!blurNeedsSave(task, field, value, lastSent.current)) return;
    if (field === "name" && !value.trim()) {
      setSave({ kind: "failed", error: { text: "先写任务标题" } });
      return;
    }
    lastSent.current = { taskId: task.id, field, value: field === "name" ? value.trim() : value.replace(/\r\n?/g, "\n") };
    edit({ field, value } as FieldEdit);
  };
  // A write whose failure the caller shows where it belongs.
  const patchHere = async (patch: RequirementPatch) => {
    setSave({ kind: "saving", what: "field" });
    const result = await writes.patch(task.id, patch);
    setSave(result.ok ? { kind: "saved" } : { kind: "idle" });
    return result.ok ? ({ ok: true } as const) : ({ ok: false, error: result.error } as const);
  };
  const saveChecklist = async (list: NonNullable<Task["checklist"]>) => {
    setSave({ kind: "saving", what: "field" });
    const result = await writes.patch(task.id, { checklist: list.map((i) => ({ id: i.id, text: i.text, done: i.done })) });
    setSave(result.ok ? { kind: "saved" } : { kind: "failed", error: result.error });
    return result.ok;
  };
  const toggleItem = async (item: { id: string }, done: boolean) => {
    setSave({ kind: "saving", what: "field" });
    try {
      const fresh = await setChecklistItemOnHub(cfg, task.id, item.id, done);
      taskBoard.updateItems(scope, (list) => replaceTask(list, fresh));
      setSave({ kind: "saved" });
    } catch (err) {
      setSave({ kind: "failed", error: { text: err instanceof Error ? err.message : "修改没有保存，请重试" } });
    }
  };
  const uploadImage = async (file: File) => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const done = await uploadAttachment(cfg, { bytes, name: file.name || "pasted-image.png", mime: file.type || "image/png" });
    return done.file_id;
  };
  const copyLink = () =>
    void navigator.clipboard?.writeText(taskLink(cfg.networkId, task.id)).then(
      () => setCopied(true),
      () => setCopied(false),
    );
  const move = async (column: Column) => {
    setSave({ kind: "saving", what: "status" });
    const ok = await writes.move(task.id, column);
    setSave(ok ? { kind: "saved" } : { kind: "idle" });
  };
  const nameOf = (p: Person) => people.find((q) => personKey(q) === personKey(p))?.name;
  const personLine = (list: readonly Person[]) =>
    list.length
      ? list.map((p, i) => (
          <span key={personKey(p)}>
            {i ? "、" : ""}
            {nameOf(p) ?? p.id}
            {nameOf(p) === undefined && peopleState.status === "ready" ? <span style={{ color: c.textMuted }}>{dt("detail.personGone")}</span> : null}
          </span>
        ))
      : dt("detail.nobody");

  const label: CSSProperties = { fontSize: 12, color: c.textSecondary, marginBottom: 6 };
  const chip = (on: boolean, color = c.accent): CSSProperties => ({
    padding: "4px 10px",
    borderRadius: 999,
    border: `1px solid ${on ? color : c.border}`,
    background: on ? `${color}1a` : "transparent",
    color: on ? color : c.textSecondary,
    fontFamily: UI_FONT_FAMILY,
    fontSize: 12,
    cursor: editable ? "pointer" : "default",
  });
  const link: CSSProperties = { border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer", padding: 0 };
  const field = (title: string, body: ReactNode, testId?: string, wide = false) => (
    <div data-testid={testId} style={{ gridColumn: wide ? "1 / -1" : undefined, minWidth: 0 }}>
      <div style={label}>{title}</div>
      {body}
    </div>
  );
  const peopleRow = (title: string, list: readonly Person[], action: string, open: PickerOpen["field"], testId: string) => (
    <div data-testid={testId} style={{ display: "flex", alignItems: "baseline", gap: 6, fontSize: 13, flexWrap: "wrap" }}>
      <span style={{ color: c.textSecondary }}>{title}</span>
      <span data-testid={`${testId}-names`}>{personLine(list)}</span>
      {editable ? (
        <button type="button" data-testid={`${testId}-edit`} onClick={(e) => setPicker({ field: open, anchor: e.currentTarget })} style={link}>
          {action}
        </button>
      ) : null}
    </div>
  );
  const pickerSpec: Record<PickerOpen["field"], { mode: PickerMode; kinds: PickerKinds; title: string; chosen: Person[] }> = {
    owner: { mode: "owner", kinds: twoRoles ? "user" : "any", title: dt("picker.ownerTitle"), chosen: task.owner ? [task.owner] : [] },
    agent_owner: { mode: "owner", kinds: "node", title: dt("picker.agentTitle"), chosen: task.agentOwner ? [task.agentOwner] : [] },
    participants: { mode: "participants", kinds: "any", title: dt("picker.participantsTitle"), chosen: task.participants ?? [] },
  };

  const statusLine =
    save.kind === "saving"
      ? dt(save.what === "status" ? "detail.savingStatus" : save.what === "people" ? "detail.savingPeople" : "detail.saving")
      : save.kind === "saved"
        ? dt("detail.saved")
        : null;

  return (
    <div data-testid="task-detail" data-task-id={task.id} style={{ display: "flex", flexDirection: "column", minHeight: 0, height: "100%", fontFamily: UI_FONT_FAMILY, color: c.text }}>
      <div style={{ display: "flex", alignItems: "center", gap: 8, padding: "14px 18px 10px", borderBottom: `1px solid ${c.border}` }}>
        {task.seq ? <span style={{ fontSize: 12, color: c.textMuted }}>#{task.seq}</span> : null}
        <span role="status" data-testid="task-detail-save" style={{ fontSize: 12, color: c.textMuted }}>
          {statusLine}
        </span>
        <span style={{ flex: 1 }} />
        <button type="button" data-testid="task-detail-copy-link" onClick={copyLink} style={link}>
          {copied ? dt("taskDrawer.copied") : dt("taskDrawer.copyLink")}
        </button>
        {onOpenWindow ? (
          <button
            type="button"
            data-testid="task-detail-window"
            onClick={async () => setWindowFailed(!(await onOpenWindow(task)))}
            style={link}
          >
            {dt("taskDrawer.openWindow")}
          </button>
        ) : null}
        {onClose ? (
          <button type="button" data-testid="task-detail-close" aria-label={dt("taskDrawer.close")} onClick={onClose} style={{ ...link, color: c.textSecondary, fontSize: 18, lineHeight: "18px" }}>
            ×
          </button>
        ) : null}
      </div>
      <div style={{ flex: 1, minHeight: 0, overflowY: "auto", padding: "14px 18px 24px", display: "flex", flexDirection: "column", gap: 16 }}>
        {windowFailed ? <div role="alert" style={{ fontSize: 12, color: c.failed }}>{dt("taskDrawer.windowFailed")}</div> : null}
        {readOnly ? <div data-testid="task-detail-readonly" style={{ fontSize: 12, color: c.textSecondary, padding: "6px 10px", borderRadius: 8, background: c.bg }}>{dt("detail.readOnly")}</div> : null}
        {archived ? (
          <div data-testid="task-detail-archived" style={{ display: "flex", gap: 8, fontSize: 12, color: c.textSecondary, padding: "6px 10px", borderRadius: 8, background: c.bg }}>
            {dt("detail.archived")}
            <button type="button" onClick={() => void writes.restore(task)} style={link}>
              {dt("detail.restore")}
            </button>
          </div>
        ) : null}
        <div>
          {capabilities.includes("sub_requirements") ? <ParentLine task={task} onOpen={onOpenTask} /> : null}
          <input
            key={`${task.id}:${task.name}`}
            data-testid="task-detail-title"
            aria-label={taskText("标题")}
            defaultValue={task.name}
            readOnly={!editable}
            maxLength={120}
            title={dt("detail.titleHint")}
            onKeyDown={(e) => {
              if (e.key === "Enter") e.currentTarget.blur();
              if (e.key === "Escape") {
                cancelled.current = true;
                e.currentTarget.value = task.name;
                e.currentTarget.blur();
                e.preventDefault();
                e.stopPropagation();
              }
            }}
            onBlur={(e) => {
              if (cancelled.current) {
                cancelled.current = false;
                return;
              }
              saveText("name", e.currentTarget.value);
            }}
            style={{ width: "100%", boxSizing: "border-box", padding: "6px 8px", margin: "0 -8px", border: "1px solid transparent", borderRadius: 8, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 18, fontWeight: 600 }}
          />
          <div style={{ fontSize: 11, color: c.textMuted }}>{dt("detail.titleHint")}</div>
        </div>
        {save.kind === "failed" ? (
          <div role="alert" data-testid="task-detail-error" style={{ fontSize: 12, color: c.failed }}>
            {renderMsg(save.error)}
          </div>
        ) : null}
        <div style={{ display: "grid", gridTemplateColumns: twoColumns ? "1fr 1fr" : "1fr", gap: "14px 18px" }}>
          {field(
            dt("detail.status"),
            <div role="radiogroup" aria-label={dt("detail.status")} style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              {offeredColumns(capabilities, task.column).map((col) => (
                <button key={col} type="button" role="radio" aria-checked={col === task.column} data-testid={`task-detail-column-${col}`} disabled={readOnly && !task.editFields?.includes("column")} onClick={() => col !== task.column && void move(col)} style={chip(col === task.column)}>
                  {taskText(COLUMN_TEXT[col])}
                </button>
              ))}
            </div>,
            "task-detail-status",
          )}
          {field(
            dt("detail.priority"),
            <div role="radiogroup" aria-label={dt("detail.priority")} style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
              {offeredPriorities(capabilities, task.priority).map((p) => (
                <button key={p} type="button" role="radio" aria-checked={p === task.priority} data-testid={`task-detail-priority-${p}`} disabled={!editable} onClick={() => edit({ field: "priority", value: p })} style={chip(p === task.priority, priorityColor(p))}>
                  {t(`priority.label.${p}`)}
                </button>
              ))}
            </div>,
          )}
          <div style={{ gridColumn: "1 / -1", display: "flex", flexDirection: "column", gap: 6 }}>
            {task.owner === undefined ? (
              <div style={{ fontSize: 12, color: c.textMuted }}>{dt("detail.noPeopleSupport")}</div>
            ) : (
              <>
                {peopleRow(dt("detail.owner"), task.owner ? [task.owner] : [], dt("detail.changeOwner"), "owner", "task-detail-owner")}
                {twoRoles && task.agentOwner !== undefined ? peopleRow(dt("detail.agent"), task.agentOwner ? [task.agentOwner] : [], dt("detail.changeAgent"), "agent_owner", "task-detail-agent") : null}
                {peopleRow(dt("detail.participants"), task.participants ?? [], dt("detail.editParticipants"), "participants", "task-detail-participants")}
                {peopleState.status === "loading" ? <div style={{ fontSize: 11, color: c.textMuted }}>{dt("detail.loadingMembers")}</div> : null}
                {peopleState.status === "failed" ? (
                  <div role="alert" style={{ fontSize: 11, color: c.failed }}>
                    {dt("detail.membersFailed")}{" "}
                    <button type="button" onClick={peopleState.retry} style={link}>
                      {taskText("重试")}
                    </button>
                  </div>
                ) : null}
              </>
            )}
          </div>
          {task.projectId !== undefined && projects?.length
            ? field(
                dt("detail.project"),
                <SelectPicker
                  testId="task-detail-project"
                  label={dt("detail.project")}
                  value={task.projectId ?? ""}
                  noneValue=""
                  options={[{ value: "", label: dt("detail.noProject") }, ...projects.filter((p) => !p.archived || p.id === task.projectId).map((p) => ({ value: p.id, label: p.name }))]}
                  onPick={(v) => edit({ field: "project_id", value: v || null })}
                />,
              )
            : null}
          {field(
            dt("detail.due"),
            <DuePicker key={task.id} testId="task-detail-due" value={task.due} editable={editable} timesAllowed={capabilities.includes("due_datetime")} onPick={(v) => edit({ field: "due", value: v })} />,
          )}
          {task.tags !== undefined
            ? field(dt("detail.tags"), <TagField tags={task.tags} editable={editable} suggest={(q) => tagSuggestions(q, task.tags ?? [], catalog, items)} onSave={(tags) => edit({ field: "tags", value: tags })} />, "task-detail-tags", true)
            : null}
        </div>
        {summary && fetchFailed !== taskId ? <div style={{ fontSize: 12, color: c.textMuted }}>{dt("taskDrawer.loadingFull")}</div> : null}
        {task.description !== undefined ? (
          <Description key={task.id} cfg={cfg} upload={uploadImage} value={task.description} readOnly={!editable} onSave={(v) => saveText("description", v)} />
        ) : summary ? null : (
          <div style={{ fontSize: 12, color: c.textMuted }}>{dt("detail.noDescription")}</div>
        )}
        {task.lateReplies?.length ? <LateReplies replies={task.lateReplies} columnLabel={taskText(COLUMN_TEXT[task.column])} /> : null}
        {task.checklist !== undefined && (task.checklist.length || editable) ? (
          <ChecklistEditor
            items={task.checklist}
            editable={editable}
            checkable={!archived && (!readOnly || !!task.editFields?.includes("checklist"))}
            onToggle={(item, done) => void toggleItem(item, done)}
            onList={saveChecklist}
          />
        ) : null}
        {capabilities.includes("sub_requirements") ? <Subtasks task={task} editable={editable} writes={writes} onOpen={onOpenTask} /> : null}
        <MoreSection task={task} editable={editable} subtasks={capabilities.includes("sub_requirements")} save={patchHere} />
        <Comments cfg={cfg} taskId={task.id} people={people} />
        <div style={{ display: "flex", alignItems: "center", gap: 12, fontSize: 12, color: c.textMuted, borderTop: `1px solid ${c.border}`, paddingTop: 12 }}>
          <span>{task.createdAt ? dt("detail.created", { time: task.createdAt.slice(0, 10) }) : null}</span>
          <span style={{ flex: 1 }} />
          {editable && archivable && capabilities.includes("archived") ? (
            <button type="button" data-testid="task-detail-archive" onClick={() => void writes.archive(task.id).then((ok) => ok && onClose?.())} style={{ ...link, color: c.failed }}>
              {dt("taskDrawer.archive")}
            </button>
          ) : null}
        </div>
      </div>
      {picker ? (
        <PeoplePicker
          {...pickerSpec[picker.field]}
          testId="task-people-picker"
          people={people}
          meId={meId}
          networkId={cfg.networkId}
          anchor={picker.anchor}
          onClose={() => setPicker(null)}
          onConfirm={(chosen) => {
            const which = picker.field;
            setPicker(null);
            if (which === "participants") edit({ field: "participants", value: chosen }, "people");
            else edit({ field: which, value: chosen[0] ?? null }, "people");
          }}
        />
      ) : null}
    </div>
  );
}

function TagField({ tags, editable, suggest, onSave }: { tags: readonly string[]; editable: boolean; suggest(q: string): string[]; onSave(tags: string[]): void }) {
  const c = theme.colors;
  const [text, setText] = useState("");
  const [focused, setFocused] = useState(false);
  const add = (typed: string) => {
    const next = addTag(tags, typed);
    if (next.ok) {
      onSave(next.tags);
      setText("");
    }
  };
  const offers = focused ? suggest(text) : [];
  return (
    <div style={{ position: "relative" }}>
      <div style={{ display: "flex", flexWrap: "wrap", gap: 6, alignItems: "center" }}>
        {tags.map((tag) => (
          <span key={tag} data-testid="task-detail-tag" style={{ display: "inline-flex", alignItems: "center", gap: 2, padding: "2px 8px", borderRadius: 999, background: `${c.accent}14`, color: c.accent, fontSize: 12 }}>
            {tag}
            {editable ? (
              <button type="button" aria-label={dt("detail.removeTag", { tag })} onClick={() => onSave(tags.filter((x) => x !== tag))} style={{ border: "none", background: "transparent", color: c.accent, cursor: "pointer", padding: "0 0 0 2px", fontSize: 12 }}>
                ×
              </button>
            ) : null}
          </span>
        ))}
        {editable ? (
          <input
            data-testid="task-detail-tag-input"
            value={text}
            placeholder={dt("detail.addTag")}
            onFocus={() => setFocused(true)}
            onBlur={() => setFocused(false)}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                add(text);
              }
            }}
            style={{ flex: "1 1 120px", minWidth: 100, padding: "4px 8px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12 }}
          />
        ) : null}
      </div>
      {offers.length ? (
        <div role="listbox" data-testid="task-detail-tag-suggestions" style={{ position: "absolute", zIndex: 5, top: "100%", right: 0, marginTop: 4, minWidth: 160, padding: 4, borderRadius: 8, border: `1px solid ${c.border}`, background: c.card, boxShadow: "0 6px 20px rgba(0,0,0,0.14)" }}>
          {offers.map((tag) => (
            <button key={tag} type="button" role="option" aria-selected={false} onMouseDown={(e) => e.preventDefault()} onClick={() => add(tag)} style={{ display: "block", width: "100%", textAlign: "left", padding: "5px 8px", border: "none", borderRadius: 6, background: "transparent", color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" }}>
              {tag}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}
