// What the settings panel says and offers for the settings it holds and the
// form the administrator is editing.
import type { DecisionSettings } from "./replies";
import { DECISION_SCENES, type DecisionEngine } from "./session";

export function masterStateKey(s: DecisionSettings): string {
  const someScene = DECISION_SCENES.some((scene) => s.features[scene]);
  if (someScene) return s.enabled ? "dec.panel.state.live" : "dec.panel.state.kept";
  return s.enabled ? "dec.panel.state.oneMore" : "dec.panel.state.off";
}

export interface EngineForm {
  engine: DecisionEngine;
  project: string;
  credential: string;
}

// "保存判断方式" is offered once the form differs from what is saved.
export function engineFormChanged(s: DecisionSettings, form: EngineForm): boolean {
  return form.engine !== s.engine || form.credential !== "" || (form.engine === "gemini" && form.project.trim() !== s.project);
}
