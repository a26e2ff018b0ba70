// The decision assistant under a conversation row: a skill for the user's own
// task message, and a review of the agent's reply against what was asked.
// Each button is built afresh when its message changes, which closes a sheet
// opened on the old text.
import type { HubConfig } from "#/hub/config";
import { DecisionAction } from "#/features/decisions/DecisionAction";
import { useDecisionPlugin } from "#/features/decisions/useDecisionPlugin";
import type { DecisionCandidate } from "#/features/decisions/replies";
import type { ChatRow } from "../model/chatRow";
import { isRecalledTask } from "../interactions/recall";
import { chatRowView } from "../list/rowView";
import { decisionHostsFor } from "./hosts";

export interface RowDecisionsProps {
  cfg: HubConfig;
  alias: string;
  row: ChatRow;
  // Puts the chosen skill in front of the composer's text and focuses it.
  onSkill(label: string): void;
}

export function RowDecisions({ cfg, alias, row, onSkill }: RowDecisionsProps) {
  const active = useDecisionPlugin(cfg);
  const all = decisionHostsFor(chatRowView(row, alias, cfg.username ?? ""), { recalled: isRecalledTask(row), local: Boolean(row._localId) });
  // Nothing at all is drawn while no button would show: the row keeps its layout.
  const hosts = { skill: active?.features.skill ? all.skill : null, review: active?.features.review ? all.review : null };
  if (!hosts.skill && !hosts.review) return null;
  const pickSkill = (candidate: DecisionCandidate) => onSkill(candidate.label);
  return (
    <div data-testid="chat-row-decisions" style={{ display: "flex", alignItems: "center", gap: 8, marginLeft: 36, flexWrap: "wrap" }}>
      {hosts.review ? <DecisionAction key={`review:${hosts.review.text}\u0000${hosts.review.evidence}`} cfg={cfg} scene="review" text={hosts.review.text} evidence={hosts.review.evidence} exclude={alias} /> : null}
      {hosts.skill ? <DecisionAction key={`skill:${hosts.skill.text}`} cfg={cfg} scene="skill" text={hosts.skill.text} onUse={pickSkill} placement={{ marginLeft: "auto" }} /> : null}
    </div>
  );
}
