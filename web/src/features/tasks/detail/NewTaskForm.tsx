// "新建任务" (or "新建子任务" under a parent): title, people, project,
// priority, due and tags in one form; the check runs on submit and the new
// task goes to the front of the board through the board's create.
import { useState, type CSSProperties, type ReactNode } from "react";
import { DecisionAction } from "#/features/decisions/DecisionAction";
import type { HubConfig } from "#/hub/config";
import { listRequirementPeople } from "#/hub/requirements/people";
import { personKey, type Person } from "#/hub/requirements/rows";
import { offeredPriorities } from "#/hub/requirements/values/priority";
import type { Column } from "#/hub/requirements/values/column";
import { t } from "#/i18n/translate";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { Modal } from "#/ui/Modal";
import { priorityColor } from "../board/Card";
import { SelectPicker } from "../board/SelectPicker";
import { PeoplePicker } from "../pickers/PeoplePicker";
import type { PickerKinds, PickerMode } from "../pickers/people";
import { addTag } from "../pickers/tags";
import { useBoardPeople } from "../pickers/useBoardPeople";
import { taskBoard, useTaskBoard } from "../store/boardStore";
import type { BoardWrites } from "../store/writes";
import { COLUMN_TEXT, renderMsg, taskText, type Msg } from "../texts";
import { DuePicker } from "./DuePicker";
import { formDefaults, formInput, formProblem, type NewTaskForm as Form } from "./newTaskForm";
import { linkButton, sectionLabel, smallButton, textInput } from "./detailStyles";
import { dt } from "./texts";

export interface NewTaskFormProps {
  cfg: HubConfig;
  scope: string;
  writes: BoardWrites;
  column: Column;
  parent?: { id: string; name: string; projectId?: string | null };
  onClose(): void;
}

type PeopleField = "owner" | "agentOwner" | "participants";

export function NewTaskForm({ cfg, scope, writes, column, parent, onClose }: NewTaskFormProps) {
  const c = theme.colors;
  const s = useTaskBoard((x) => x);
  const peopleState = useBoardPeople(cfg, scope);
  const [form, setForm] = useState<Form>(() => formDefaults(taskBoard.get().filter, taskBoard.get().projects, taskBoard.get().twoRoles, parent?.projectId));
  const [problem, setProblem] = useState<ReturnType<typeof formProblem>>(null);
  const [failure, setFailure] = useState<Msg | null>(null);
  const [busy, setBusy] = useState(false);
  const [picker, setPicker] = useState<{ field: PeopleField; anchor: HTMLElement } | null>(null);
  const [tagText, setTagText] = useState("");
  const keepsPeople = s.items.length === 0 || s.items.some((x) => x.owner !== undefined);
  const keepsParticipants = keepsPeople && (s.twoRoles || s.items.some((x) => x.participants !== undefined));
  const keepsTags = s.capabilities.includes("tags");
  const set = (patch: Partial<Form>) => setForm((f) => ({ ...f, ...patch }));
  const nameOf = (p: Person) => s.people.find((q) => personKey(q) === personKey(p))?.name ?? p.id;

  const submit = async () => {
    if (busy || !form.name.trim()) return;
    const wrong = formProblem(form);
    setProblem(wrong);
    if (wrong) return;
    setBusy(true);
    setFailure(null);
    const before = taskBoard.get().banner;
    const made = await writes.create(formInput(form, column, parent?.id));
    setBusy(false);
    if (made) return onClose();
    // The board's create leaves its failure on the banner; it belongs here.
    const banner = taskBoard.get().banner;
    setFailure(banner && banner !== before ? banner : { text: "没有存到 Hub" });
    if (banner && banner !== before) taskBoard.patch(scope, { banner: null });
  };

  const row = (label: string, body: ReactNode, testId?: string) => (
    <div data-testid={testId}>
      <div style={sectionLabel()}>{label}</div>
      {body}
    </div>
  );
  const chip = (on: boolean, color = c.accent): CSSProperties => ({ padding: "4px 10px", borderRadius: 999, border: `1px solid ${on ? color : c.border}`, background: on ? `${color}1a` : "transparent", color: on ? color : c.textSecondary, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer" });
  const personButton = (field: PeopleField, placeholder: string, chosen: Person[], kindTag: boolean) => (
    <button
      type="button"
      data-testid={`new-task-${field}`}
      disabled={peopleState.status !== "ready"}
      onClick={(e) => setPicker({ field, anchor: e.currentTarget })}
      style={{ width: "100%", textAlign: "left", padding: "6px 9px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: chosen.length ? c.text : c.textMuted, fontFamily: UI_FONT_FAMILY, fontSize: 13, cursor: "pointer" }}
    >
      {peopleState.status === "loading"
        ? dt("new.loadingPeople")
        : chosen.length
          ? chosen.map((p) => nameOf(p) + (kindTag ? dt(p.kind === "user" ? "new.kindHuman" : "new.kindAgent") : "")).join("、")
          : placeholder}
    </button>
  );
  const pickerSpec: Record<PeopleField, { mode: PickerMode; kinds: PickerKinds; title: string; chosen: Person[] }> = {
    owner: { mode: "owner", kinds: s.twoRoles ? "user" : "any", title: dt("picker.ownerTitle"), chosen: form.owner ? [form.owner] : [] },
    agentOwner: { mode: "owner", kinds: "node", title: dt("picker.agentTitle"), chosen: form.agentOwner ? [form.agentOwner] : [] },
    participants: { mode: "participants", kinds: "any", title: dt("picker.participantsTitle"), chosen: form.participants },
  };

  return (
    <Modal label={dt(parent ? "sub.new" : "new.title")} onClose={onClose} width={480} testId="new-task-form">
      <div style={{ display: "flex", flexDirection: "column", gap: 14, fontFamily: UI_FONT_FAMILY, color: c.text }}>
        <div style={{ fontSize: 16, fontWeight: 600 }}>{dt(parent ? "sub.new" : "new.title")}</div>
        {parent ? (
          <div style={{ fontSize: 12, color: c.textSecondary }}>
            {dt("sub.belongs")}
            {parent.name || dt("new.parentFallback")}
          </div>
        ) : null}
        <div>
          <input
            data-testid="new-task-title"
            autoFocus
            value={form.name}
            maxLength={120}
            placeholder={dt("new.titlePlaceholder")}
            onChange={(e) => set({ name: e.target.value })}
            onKeyDown={(e) => {
              if (e.key === "Enter" && !e.nativeEvent.isComposing) {
                e.preventDefault();
                void submit();
              }
            }}
            style={{ ...textInput(problem?.field === "name"), width: "100%", fontSize: 14, padding: "8px 10px" }}
          />
          {problem?.field === "name" ? <div role="alert" data-testid="new-task-title-error" style={{ fontSize: 11, color: c.failed, marginTop: 4 }}>{renderMsg(problem.msg)}</div> : null}
        </div>
        {keepsPeople ? (
          <>
            {s.twoRoles ? (
              <>
                {row(dt("new.ownerLabel"), personButton("owner", dt("new.ownerPlaceholder"), form.owner ? [form.owner] : [], false))}
                {row(dt("new.agentLabel"), personButton("agentOwner", dt("new.agentPlaceholder"), form.agentOwner ? [form.agentOwner] : [], false))}
                {!form.agentOwner && !busy ? (
                  <DecisionAction
                    key={`${form.name}\u0000${form.projectId ?? ""}`}
                    cfg={cfg}
                    scene="assignment"
                    text={form.name}
                    projectId={form.projectId ?? undefined}
                    placement={{ alignSelf: "flex-end" }}
                    check={(candidate) => listRequirementPeople(cfg).then((people) => people.some((p) => p.kind === "node" && p.id === candidate.id && !p.unavailable), () => false)}
                    onUse={(candidate) => set({ agentOwner: { kind: "node", id: candidate.id } })}
                  />
                ) : null}
              </>
            ) : (
              row(dt("detail.owner").replace(/\s*·$/, ""), personButton("owner", dt("new.singlePlaceholder"), form.owner ? [form.owner] : [], true))
            )}
            {keepsParticipants ? row(dt("detail.participants").replace(/\s*·$/, ""), personButton("participants", dt("new.participantsPlaceholder"), form.participants, false)) : null}
            {peopleState.status === "failed" ? (
              <div role="alert" style={{ fontSize: 11, color: c.failed }}>
                {dt("new.peopleFailed")}{" "}
                <button type="button" onClick={peopleState.retry} style={linkButton()}>
                  {dt("new.rereadPeople")}
                </button>
              </div>
            ) : null}
          </>
        ) : null}
        {s.projects?.length
          ? row(
              dt("detail.project"),
              <SelectPicker
                testId="new-task-project"
                label={dt("detail.project")}
                value={form.projectId ?? ""}
                noneValue=""
                options={[{ value: "", label: dt("detail.noProject") }, ...s.projects.filter((p) => !p.archived && p.canEdit !== false).map((p) => ({ value: p.id, label: p.name }))]}
                onPick={(v) => set({ projectId: v || null })}
              />,
            )
          : null}
        {row(
          dt("detail.priority"),
          <div role="radiogroup" aria-label={dt("detail.priority")} style={{ display: "flex", gap: 6, flexWrap: "wrap" }}>
            {offeredPriorities(s.capabilities, form.priority).map((p) => (
              <button key={p} type="button" role="radio" aria-checked={p === form.priority} onClick={() => set({ priority: p })} style={chip(p === form.priority, priorityColor(p))}>
                {t(`priority.label.${p}`)}
              </button>
            ))}
          </div>,
        )}
        <div>
          {row(dt("detail.due"), <DuePicker testId="new-task-due" value={form.due} editable timesAllowed={s.capabilities.includes("due_datetime")} onPick={(v) => set({ due: v })} />)}
          {problem?.field === "due" ? <div role="alert" style={{ fontSize: 11, color: c.failed, marginTop: 4 }}>{renderMsg(problem.msg)}</div> : null}
        </div>
        {keepsTags
          ? row(
              dt("detail.tags"),
              <div style={{ display: "flex", flexWrap: "wrap", gap: 6, alignItems: "center" }}>
                {form.tags.map((tag) => (
                  <button key={tag} type="button" data-testid="new-task-tag" onClick={() => set({ tags: form.tags.filter((x) => x !== tag) })} style={{ ...chip(true), padding: "2px 8px" }}>
                    {tag} ×
                  </button>
                ))}
                <input
                  data-testid="new-task-tag-input"
                  value={tagText}
                  placeholder={dt("detail.addTag")}
                  onChange={(e) => setTagText(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key !== "Enter") return;
                    e.preventDefault();
                    const next = addTag(form.tags, tagText);
                    if (next.ok) {
                      set({ tags: next.tags });
                      setTagText("");
                    }
                  }}
                  style={textInput()}
                />
              </div>,
            )
          : null}
        {failure ? <div role="alert" data-testid="new-task-failure" style={{ fontSize: 12, color: c.failed }}>{renderMsg(failure)}</div> : null}
        <div style={{ display: "flex", alignItems: "center", gap: 8, borderTop: `1px solid ${c.border}`, paddingTop: 12 }}>
          <span style={{ fontSize: 12, color: c.textSecondary }}>{dt("new.into", { column: taskText(COLUMN_TEXT[column]) })}</span>
          <span style={{ flex: 1 }} />
          <button type="button" onClick={onClose} style={smallButton()}>
            {dt("issue.cancel")}
          </button>
          <button type="button" data-testid="new-task-submit" disabled={busy || !form.name.trim()} onClick={() => void submit()} style={{ ...smallButton(true), opacity: busy || !form.name.trim() ? 0.5 : 1 }}>
            {busy ? dt("sub.creating") : dt("new.create")}
          </button>
        </div>
      </div>
      {picker ? (
        <PeoplePicker
          {...pickerSpec[picker.field]}
          testId="new-task-people-picker"
          people={s.people}
          meId={s.meId}
          networkId={cfg.networkId}
          anchor={picker.anchor}
          onClose={() => setPicker(null)}
          onConfirm={(chosen) => {
            const which = picker.field;
            setPicker(null);
            if (which === "participants") set({ participants: chosen });
            else set({ [which]: chosen[0] ?? null } as Partial<Form>);
          }}
        />
      ) : null}
    </Modal>
  );
}
