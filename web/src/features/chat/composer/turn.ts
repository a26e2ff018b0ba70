// What the agent's running turn allows a composer to do, from its status
// session: only a turn that is running can take an inject or be interrupted.

export const INTERRUPTABLE_STATUSES: ReadonlySet<string> = new Set(["working", "running", "busy"]);

export interface TurnState {
  status: string;
  steer: boolean;
  interrupt: boolean;
}

export const NO_TURN: TurnState = { status: "", steer: false, interrupt: false };

const flag = (v: unknown): boolean => v === true;

export function turnStateOf(session: Record<string, unknown> | null | undefined): TurnState {
  if (!session) return NO_TURN;
  const status = typeof session.status === "string" ? session.status.trim().toLowerCase() : "";
  return { status, steer: flag(session.turn_steer_capable), interrupt: flag(session.turn_interrupt_capable) };
}

export const turnIsRunning = (turn: TurnState): boolean => INTERRUPTABLE_STATUSES.has(turn.status);
