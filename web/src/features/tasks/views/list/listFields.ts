// The list's columns: which are shown, in what order and how wide, as kept
// in local storage, and the widths they get when the table is narrower
// than their sum.
export const LIST_FIELDS_KEY = "task_list_fields_v1";
export const TITLE_MIN_PX = 160;
export const FIELD_MIN_PX = 64;
export const FIELD_MAX_PX = 1600;

export type ListFieldId = "seq" | "title" | "owner" | "priority" | "due" | "participants" | "project" | "status" | "created" | "updated" | "issues" | "tags";

export interface FieldSpec {
  id: ListFieldId;
  width: number;
  compact: number;
  kind: "system" | "edit";
  shown: boolean;
}

export const FIELD_SPECS: readonly FieldSpec[] = [
  { id: "seq", width: 72, compact: 64, kind: "system", shown: true },
  { id: "title", width: 220, compact: 150, kind: "edit", shown: true },
  { id: "owner", width: 150, compact: 90, kind: "edit", shown: true },
  { id: "priority", width: 90, compact: 64, kind: "edit", shown: true },
  { id: "due", width: 110, compact: 84, kind: "edit", shown: true },
  { id: "participants", width: 115, compact: 84, kind: "edit", shown: false },
  { id: "project", width: 116, compact: 84, kind: "edit", shown: true },
  { id: "status", width: 110, compact: 84, kind: "edit", shown: true },
  { id: "created", width: 150, compact: 100, kind: "system", shown: true },
  { id: "updated", width: 150, compact: 100, kind: "system", shown: true },
  { id: "issues", width: 108, compact: 72, kind: "edit", shown: false },
  { id: "tags", width: 140, compact: 90, kind: "edit", shown: false },
];

const SPEC = new Map(FIELD_SPECS.map((s) => [s.id, s]));

export interface ListField {
  id: ListFieldId;
  visible: boolean;
  width?: number;
}

export const defaultFields = (): ListField[] => FIELD_SPECS.map((s) => ({ id: s.id, visible: s.shown }));

export const clampWidth = (id: ListFieldId, width: number): number => Math.min(FIELD_MAX_PX, Math.max(id === "title" ? TITLE_MIN_PX : FIELD_MIN_PX, Math.round(width)));

// Unknown and repeated ids are dropped, the title is always shown, and a
// field the stored list lacks comes back at its default place.
export function readListFields(raw: string | null): ListField[] {
  let parsed: unknown;
  try {
    parsed = raw === null ? null : JSON.parse(raw);
  } catch {
    parsed = null;
  }
  if (!Array.isArray(parsed)) return defaultFields();
  const out: ListField[] = [];
  const seen = new Set<string>();
  for (const item of parsed) {
    if (!item || typeof item !== "object") continue;
    const { id, visible, width } = item as Record<string, unknown>;
    if (typeof id !== "string" || !SPEC.has(id as ListFieldId) || seen.has(id)) continue;
    seen.add(id);
    const field: ListField = { id: id as ListFieldId, visible: id === "title" || visible !== false };
    if (typeof width === "number" && Number.isFinite(width)) field.width = clampWidth(field.id, width);
    out.push(field);
  }
  FIELD_SPECS.forEach((spec, index) => {
    if (seen.has(spec.id)) return;
    // After the nearest default predecessor that is in the list.
    let at = 0;
    for (let i = index - 1; i >= 0; i--) {
      const j = out.findIndex((f) => f.id === FIELD_SPECS[i].id);
      if (j >= 0) {
        at = j + 1;
        break;
      }
    }
    out.splice(at, 0, { id: spec.id, visible: spec.shown });
  });
  return out;
}

// Set widths stay; the others give up the excess in proportion to their
// room above the compact width, and never go below it.
export function layoutWidths(fields: readonly ListField[], available: number): Array<{ id: ListFieldId; width: number }> {
  const shown = fields.filter((f) => f.visible);
  const widths = shown.map((f) => ({ id: f.id, width: f.width ?? SPEC.get(f.id)!.width }));
  const excess = widths.reduce((n, w) => n + w.width, 0) - available;
  if (excess <= 0) return widths;
  const room = shown.map((f) => (f.width === undefined ? SPEC.get(f.id)!.width - SPEC.get(f.id)!.compact : 0));
  const totalRoom = room.reduce((n, r) => n + r, 0);
  if (!totalRoom) return widths;
  const share = Math.min(1, excess / totalRoom);
  return widths.map((w, i) => ({ id: w.id, width: Math.round(w.width - room[i] * share) }));
}

export function moveField(fields: readonly ListField[], id: ListFieldId, step: -1 | 1): ListField[] {
  const i = fields.findIndex((f) => f.id === id);
  const j = i + step;
  if (i < 0 || j < 0 || j >= fields.length) return [...fields];
  const out = [...fields];
  [out[i], out[j]] = [out[j], out[i]];
  return out;
}
