// The fatal-error recorder's hook into the runtime's global error handler.
// Until the recorder exists nothing is hooked, and this says so.
export function installFatalRuntime(): boolean {
  return false;
}
