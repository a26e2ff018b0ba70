// Signing out of an account leaves every local IPC scope of this program, so
// no node connection of the old account outlives it. A failure does not stop
// the sign-out: the native side closes the connections with the profile too.
import { clearLocalIpcScope } from "#/local/ipc";

export async function leaveAllLocalIpcScopes(): Promise<void> {
  await clearLocalIpcScope(null).catch(() => undefined);
}
