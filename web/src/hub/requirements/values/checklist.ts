import { cutCodePoints } from "./text";

export const CHECKLIST_MAX_ITEMS = 100;
export const CHECKLIST_TEXT_MAX = 500;
export const DESCRIPTION_MAX = 20000;

export interface ChecklistItem {
  id: string;
  text: string;
  done: boolean;
}

export function newChecklistId(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  return "ck_" + [...random(new Uint8Array(8))].map((b) => b.toString(16).padStart(2, "0")).join("");
}

export const checklistText = (text: string): string => cutCodePoints(text.replace(/[\r\n]+/g, " ").trim(), CHECKLIST_TEXT_MAX);
export const normalDescription = (text: string): string => text.replace(/\r\n?/g, "\n");

export function readChecklist(value: unknown): ChecklistItem[] | undefined {
  if (!Array.isArray(value)) return undefined;
  const out: ChecklistItem[] = [];
  for (const raw of value) {
    if (!raw || typeof raw !== "object") continue;
    const o = raw as Record<string, unknown>;
    if (typeof o.id !== "string" || !o.id || typeof o.text !== "string") continue;
    out.push({ id: o.id, text: o.text, done: o.done === true });
  }
  return out;
}
