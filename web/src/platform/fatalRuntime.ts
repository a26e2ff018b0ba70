// The bundle entry installs the crash recorder before the root mounts.
export { installFatalRuntime } from "./diagnostics/runtime";
