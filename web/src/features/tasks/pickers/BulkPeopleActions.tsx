// The bulk bar's owner, agent and project changes: one pick, then the
// same patch for every selected task.
import { useState } from "react";
import type { HubConfig } from "#/hub/config";
import type { RequirementPatch } from "#/hub/requirements/patch";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { SelectPicker } from "../board/SelectPicker";
import { useTaskBoard } from "../store/boardStore";
import { dt } from "../detail/texts";
import { PeoplePicker } from "./PeoplePicker";

export function BulkPeopleActions({ cfg, onPatch }: { cfg: HubConfig; onPatch(patch: RequirementPatch): void }) {
  const c = theme.colors;
  const people = useTaskBoard((s) => s.people);
  const meId = useTaskBoard((s) => s.meId);
  const twoRoles = useTaskBoard((s) => s.twoRoles);
  const projects = useTaskBoard((s) => s.projects);
  const [open, setOpen] = useState<{ field: "owner" | "agent_owner"; anchor: HTMLElement } | null>(null);
  const button = { border: "none", background: "transparent", color: c.accent, fontFamily: UI_FONT_FAMILY, fontSize: 12, cursor: "pointer", padding: "4px 6px" } as const;
  return (
    <>
      <button type="button" data-testid="task-bulk-owner" onClick={(e) => setOpen({ field: "owner", anchor: e.currentTarget })} style={button}>
        {dt("bulk.owner")}
      </button>
      {twoRoles ? (
        <button type="button" data-testid="task-bulk-agent" onClick={(e) => setOpen({ field: "agent_owner", anchor: e.currentTarget })} style={button}>
          {dt("bulk.agent")}
        </button>
      ) : null}
      {projects?.length ? (
        <SelectPicker
          compact
          testId="task-bulk-project"
          label={dt("bulk.project")}
          placeholder={dt("bulk.project")}
          value="__pick__"
          options={[{ value: "", label: dt("detail.noProject") }, ...projects.filter((p) => !p.archived).map((p) => ({ value: p.id, label: p.name }))]}
          onPick={(v) => onPatch({ project_id: v || null })}
        />
      ) : null}
      {open ? (
        <PeoplePicker
          mode="owner"
          kinds={open.field === "agent_owner" ? "node" : twoRoles ? "user" : "any"}
          title={open.field === "owner" ? dt("picker.ownerTitle") : dt("picker.agentTitle")}
          testId="task-bulk-picker"
          people={people}
          chosen={[]}
          meId={meId}
          networkId={cfg.networkId}
          anchor={open.anchor}
          onClose={() => setOpen(null)}
          onConfirm={(chosen) => {
            const field = open.field;
            setOpen(null);
            const who = chosen[0] ? { kind: chosen[0].kind, id: chosen[0].id } : null;
            onPatch(field === "owner" ? { owner: who } : { agent_owner: who });
          }}
        />
      ) : null}
    </>
  );
}
