// The plugin in force for the account, following the stream's changes. The
// same object comes back while nothing changed, so a sheet opened on it can
// tell when it has been replaced.
import { useCallback, useSyncExternalStore } from "react";
import { currentDecisions, decisionSession, subscribeDecisions, type ActiveDecisions, type DecisionAccount, type DecisionSession } from "./session";

export function useDecisionPlugin(account: DecisionAccount | null): ActiveDecisions | null {
  const read = useCallback(() => (account ? currentDecisions(account) : null), [account]);
  return useSyncExternalStore(subscribeDecisions, read, read);
}

export function useDecisionSession(account: DecisionAccount | null): DecisionSession | null {
  const read = useCallback(() => (account ? decisionSession(account) : null), [account]);
  return useSyncExternalStore(subscribeDecisions, read, read);
}
