import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppRoot } from "./features/app/AppRoot";
import { createPageSession } from "./features/app/pageSession";
import { decideWindowRole } from "./features/app/roles";
import { runAccountViewSteps, runStartSteps } from "./features/app/startup";
import { installFatalRuntime } from "./platform/fatalRuntime";
import { isDesktopShell } from "./platform/isDesktopShell";
import { registerKeepAliveTask } from "./platform/keepAlive";
import "./features/chat/texts/register";

// In this order: a fatal error from here on is recorded first; then the
// window's start steps and its root; then the keep-alive task.
installFatalRuntime();
const query = location.search;
const role = decideWindowRole(query, isDesktopShell());
runStartSteps(role);
const session = role.role === "frame" ? createPageSession(role) : null;
if (import.meta.env.MODE === "e2e") void import("./platform/e2eHooks").then((m) => m.installE2eHooks(session));
const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <AppRoot window={role} query={query} session={session} onAccountViewMounted={runAccountViewSteps} />
    </StrictMode>,
  );
}
registerKeepAliveTask();
