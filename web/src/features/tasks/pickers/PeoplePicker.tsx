// The people picker: a dropdown at its field on pointer screens wide enough,
// else a dialog. Owner mode takes one person (a dropdown pick confirms at
// once); participants mode toggles several.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
import type { RequirementPerson } from "#/hub/requirements/people";
import { personKey, type Person } from "#/hub/requirements/rows";
import { theme } from "#/platform/appearance/theme";
import { UI_FONT_FAMILY } from "#/theme/fonts";
import { useEscapeLayer } from "#/ui/escapeLayers";
import { Modal } from "#/ui/Modal";
import { dt } from "../detail/texts";
import { canConfirm, emptyText, pickPerson, pickerCandidates, staleChoices, subtitleParts, type PickerKinds, type PickerMode } from "./people";

export const PEOPLE_DROPDOWN_MIN_WIDTH = 600;

export interface PeoplePickerProps {
  mode: PickerMode;
  kinds: PickerKinds;
  title: string;
  people: readonly RequirementPerson[];
  chosen: readonly Person[];
  meId: string | null;
  networkId: string | null | undefined;
  anchor: HTMLElement | null;
  testId?: string;
  onConfirm(chosen: Person[]): void;
  onClose(): void;
}

const dropdownWanted = (anchor: HTMLElement | null) =>
  !!anchor && typeof window !== "undefined" && window.innerWidth >= PEOPLE_DROPDOWN_MIN_WIDTH && !!window.matchMedia?.("(pointer: fine)").matches;

export function PeoplePicker(props: PeoplePickerProps) {
  const { mode, kinds, people, meId, networkId, anchor, onConfirm, onClose } = props;
  const c = theme.colors;
  const testId = props.testId ?? "people-picker";
  const [query, setQuery] = useState("");
  const [chosen, setChosen] = useState<Person[]>(() => [...props.chosen]);
  const [dropdown] = useState(() => dropdownWanted(anchor));
  const list = useMemo(() => pickerCandidates(people, { query, meId, networkId: networkId ?? "", kinds }), [people, query, meId, networkId, kinds]);
  const stale = staleChoices(chosen, people);
  const refusal = canConfirm(mode, chosen, people, networkId);
  const chosenKeys = new Set(chosen.map(personKey));

  const pick = (person: RequirementPerson) => {
    const next = pickPerson(mode, chosen, person);
    if (dropdown && mode === "owner") {
      if (canConfirm(mode, next, people, networkId) === null) onConfirm(next);
      return;
    }
    setChosen(next);
  };
  const me = meId ? people.find((p) => p.kind === "user" && p.id === meId) : undefined;

  const body = (
    <div data-testid={testId} style={{ fontFamily: UI_FONT_FAMILY, color: c.text, display: "flex", flexDirection: "column", gap: 8, minWidth: 0 }}>
      <div style={{ display: "flex", alignItems: "baseline", gap: 8 }}>
        <div style={{ fontSize: 14, fontWeight: 600 }}>{props.title}</div>
        <div style={{ fontSize: 12, color: c.textSecondary }}>{mode === "owner" ? dt("picker.ownerHint") : dt("picker.participantsHint", { v0: chosen.length })}</div>
      </div>
      <input
        autoFocus
        data-testid={`${testId}-search`}
        value={query}
        placeholder={dt("picker.search")}
        aria-label={dt("picker.search")}
        onChange={(e) => setQuery(e.target.value)}
        style={{ padding: "7px 10px", borderRadius: 8, border: `1px solid ${c.border}`, background: c.bg, color: c.text, fontFamily: UI_FONT_FAMILY, fontSize: 13 }}
      />
      {stale.map((key) => (
        <button key={key} type="button" data-testid={`${testId}-stale`} onClick={() => setChosen(chosen.filter((p) => personKey(p) !== key))} style={rowStyle(false)}>
          <span style={{ color: c.failed, fontSize: 13 }}>{dt("picker.staleRow", { key })}</span>
        </button>
      ))}
      <div role="listbox" aria-multiselectable={mode === "participants"} style={{ maxHeight: 280, overflowY: "auto", display: "flex", flexDirection: "column", gap: 2 }}>
        {list.count === 0 ? <div style={{ padding: "14px 8px", fontSize: 13, color: c.textMuted, textAlign: "center" }}>{dt(emptyText(query, kinds))}</div> : null}
        {list.groups.map((g, gi) => (
          <div key={`${g.kind}:${g.group}`} role="group" aria-label={g.group || (g.kind === "user" ? dt("picker.humans") : dt("picker.agents"))}>
            {list.headed && (gi === 0 || list.groups[gi - 1].kind !== g.kind) ? <div style={headStyle(c.textSecondary)}>{g.kind === "user" ? dt("picker.humans") : dt("picker.agents")}</div> : null}
            {g.group ? <div style={{ ...headStyle(c.textMuted), paddingLeft: 14, fontWeight: 500 }}>{g.group}</div> : null}
            {g.rows.map((row) => {
              const on = chosenKeys.has(row.key);
              const locked = row.person.unavailable && !on;
              const sub = subtitleParts(row).map((part) => (part === row.person.id ? part : dt(part)));
              return (
                <button
                  key={row.key}
                  type="button"
                  role="option"
                  aria-selected={on}
                  aria-disabled={locked}
                  data-testid={`${testId}-option`}
                  data-person={row.key}
                  onClick={() => !locked && pick(row.person)}
                  style={rowStyle(on)}
                >
                  <span aria-hidden style={{ width: 16, color: c.accent, fontSize: 13 }}>{on ? "✓" : ""}</span>
                  <span style={{ display: "flex", flexDirection: "column", alignItems: "flex-start", minWidth: 0 }}>
                    <span style={{ fontSize: 13, color: locked ? c.textMuted : c.text }}>
                      {row.me ? dt("picker.me", { name: row.person.name }) : row.person.name}
                      {row.person.unavailable ? <span style={{ color: c.textMuted }}> {dt("picker.unavailable")}</span> : null}
                    </span>
                    {sub.length ? <span style={{ fontSize: 11, color: c.textMuted }}>{sub.join(" · ")}</span> : null}
                  </span>
                </button>
              );
            })}
          </div>
        ))}
      </div>
      {refusal === "stale" ? (
        <div role="alert" style={{ fontSize: 12, color: c.failed }}>
          {dt("picker.staleHint")}
        </div>
      ) : null}
      {dropdown && mode === "owner" ? null : (
        <div style={{ display: "flex", gap: 8, justifyContent: "flex-end", alignItems: "center" }}>
          {mode === "participants" && me ? (
            <button type="button" data-testid={`${testId}-me`} title={dt("picker.addMeHint")} onClick={() => setChosen(pickPerson("participants", chosen, me))} style={{ ...plainButton(c), marginRight: "auto" }}>
              {dt("picker.addMe")}
            </button>
          ) : null}
          <button type="button" onClick={onClose} style={plainButton(c)}>
            {dt("picker.cancel")}
          </button>
          <button
            type="button"
            data-testid={`${testId}-confirm`}
            disabled={refusal !== null}
            onClick={() => onConfirm(chosen)}
            style={{ ...plainButton(c), border: "none", background: c.accent, color: "#fff", opacity: refusal ? 0.5 : 1 }}
          >
            {dt("picker.confirm")}
          </button>
        </div>
      )}
    </div>
  );

  if (!dropdown) {
    return (
      <Modal label={props.title} onClose={onClose} width={420} testId={`${testId}-dialog`}>
        {body}
      </Modal>
    );
  }
  return (
    <Dropdown anchor={anchor!} onClose={onClose}>
      {body}
    </Dropdown>
  );
}

function Dropdown({ anchor, onClose, children }: { anchor: HTMLElement; onClose(): void; children: React.ReactNode }) {
  const c = theme.colors;
  const panel = useRef<HTMLDivElement>(null);
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  useEscapeLayer(onClose);
  useLayoutEffect(() => {
    const place = () => {
      const r = anchor.getBoundingClientRect();
      const width = 340;
      const height = panel.current?.offsetHeight ?? 360;
      const left = Math.max(8, Math.min(r.left, window.innerWidth - width - 8));
      const below = r.bottom + 4;
      const top = below + height > window.innerHeight - 8 ? Math.max(8, r.top - height - 4) : below;
      setAt({ left, top });
    };
    place();
    window.addEventListener("resize", place);
    window.addEventListener("scroll", place, true);
    return () => {
      window.removeEventListener("resize", place);
      window.removeEventListener("scroll", place, true);
    };
  }, [anchor]);
  useEffect(() => {
    const down = (e: MouseEvent) => {
      const target = e.target as Node;
      if (!panel.current?.contains(target) && !anchor.contains(target)) onClose();
    };
    document.addEventListener("mousedown", down, true);
    return () => document.removeEventListener("mousedown", down, true);
  }, [anchor, onClose]);
  const style: CSSProperties = {
    position: "fixed",
    left: at?.left ?? -9999,
    top: at?.top ?? -9999,
    width: 340,
    zIndex: 1100,
    padding: 12,
    borderRadius: 10,
    border: `1px solid ${c.border}`,
    background: c.card,
    boxShadow: "0 8px 28px rgba(0,0,0,0.18)",
    boxSizing: "border-box",
  };
  return (
    <div ref={panel} role="dialog" style={style}>
      {children}
    </div>
  );
}

function rowStyle(on: boolean): CSSProperties {
  const c = theme.colors;
  return {
    display: "flex",
    alignItems: "center",
    gap: 6,
    width: "100%",
    padding: "6px 8px",
    border: "none",
    borderRadius: 7,
    background: on ? `${c.accent}14` : "transparent",
    color: c.text,
    textAlign: "left",
    fontFamily: UI_FONT_FAMILY,
    cursor: "pointer",
  };
}

const headStyle = (color: string): CSSProperties => ({ padding: "6px 8px 2px", fontSize: 11, fontWeight: 600, color });
const plainButton = (c: typeof theme.colors): CSSProperties => ({
  padding: "6px 12px",
  borderRadius: 8,
  border: `1px solid ${c.border}`,
  background: "transparent",
  color: c.text,
  fontFamily: UI_FONT_FAMILY,
  fontSize: 12,
  cursor: "pointer",
});
