import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { installFatalRuntime } from "./platform/fatalRuntime";
import { registerKeepAliveTask } from "./platform/keepAlive";

// In this order: a fatal error from here on is recorded first; then the
// root; then the keep-alive task.
installFatalRuntime();
if (import.meta.env.MODE === "e2e") void import("./platform/e2eHooks").then((m) => m.installE2eHooks());
const container = document.getElementById("root");
if (container) {
  createRoot(container).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}
registerKeepAliveTask();
