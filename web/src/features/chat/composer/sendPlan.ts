import { sideQuestionOf, textToSend } from "./slash";
import { turnIsRunning, type TurnState } from "./turn";

export type SendMode = "normal" | "inject" | "interrupt";

export type SendPlan =
  | { kind: "nothing" }
  | { kind: "sideQuestionEmpty" }
  | { kind: "sideQuestion"; question: string }
  | { kind: "refused"; key: "chat.inject.missed" | "chat.inject.attachments" | "chat.steer.unsupported" }
  | { kind: "inject"; text: string }
  | { kind: "interruptThenSend"; content: string }
  | { kind: "send"; content: string };

export interface ComposerInput {
  text: string;
  attachmentNames: string[];
  mode: SendMode;
  turn: TurnState;
  // An inject of this composer is still waiting for its confirmation.
  injecting: boolean;
}

// What pressing send does with the composer as it is.
export function planComposerSend(input: ComposerInput): SendPlan {
  const side = sideQuestionOf(input.text);
  if (side.kind === "empty") return { kind: "sideQuestionEmpty" };
  if (side.kind === "question") return { kind: "sideQuestion", question: side.question };
  const content = textToSend(input.text, input.attachmentNames);
  if (!content) return { kind: "nothing" };
  if (input.mode === "inject") {
    if (input.attachmentNames.length) return { kind: "refused", key: "chat.inject.attachments" };
    if (!input.turn.steer || !turnIsRunning(input.turn) || input.injecting) return { kind: "refused", key: "chat.inject.missed" };
    return { kind: "inject", text: content };
  }
  if (input.mode === "interrupt") {
    if (!input.turn.interrupt) return { kind: "refused", key: "chat.steer.unsupported" };
    // Nothing runs any more: the message simply goes out.
    if (!turnIsRunning(input.turn)) return { kind: "send", content };
    return { kind: "interruptThenSend", content };
  }
  return { kind: "send", content };
}
