// Which Hub credential is current for each desktop profile, in this window.
// The Hub request layer reports 401 answers here; the profile client accepts
// tokens here. One copy per page: the flag and its listeners must not split.

import { ListenerSet } from "./listenerSet";

export type UnauthorizedListener = (profileId: string, reason?: string) => void;

export class CredentialBook {
  private readonly revisions = new Map<string, number>();
  private readonly accepted = new Map<string, string>();
  private readonly flagged = new Map<string, string | undefined>();
  private readonly retiring = new Map<string, Set<string>>();
  private readonly listeners = new ListenerSet<[profileId: string, reason?: string]>();
  private queue: Promise<unknown> = Promise.resolve();

  // Runs credential-changing operations one after another in call order; a
  // failed operation does not stop the chain (and runs only once).
  serializeCredentialWrite<T>(op: () => T | Promise<T>): Promise<T> {
    const next = this.queue.then(() => op());
    this.queue = next.catch(() => {});
    return next;
  }

  profileAuthRevision(profileId: string): number {
    return this.revisions.get(profileId) ?? 0;
  }

  acceptProfileCredential(profileId: string, token: string): void {
    if (!profileId) return;
    this.accepted.set(profileId, token);
    this.flagged.delete(profileId);
  }

  isCurrentProfileCredential(profileId: string, token: string): boolean {
    const current = this.accepted.get(profileId);
    return current === undefined || current === token;
  }

  reportProfileUnauthorized(profileId: string, reason?: string): void {
    this.revisions.set(profileId, this.profileAuthRevision(profileId) + 1);
    if (this.flagged.has(profileId)) return;
    this.flagged.set(profileId, reason);
    this.listeners.notify(profileId, reason);
  }

  reportProfileAuthResponse(status: number, profileId: string, reason: string | undefined, token: string): void {
    if (status !== 401) return;
    if (this.isRetiringToken(profileId, token)) return;
    if (profileId && token && !this.isCurrentProfileCredential(profileId, token)) return;
    this.reportProfileUnauthorized(profileId, reason);
  }

  beginTokenRotation(profileId: string, token: string): (committed: boolean) => void {
    if (!profileId || !token) return () => {};
    let set = this.retiring.get(profileId);
    if (!set) {
      set = new Set();
      this.retiring.set(profileId, set);
    }
    set.add(token);
    return (committed: boolean) => {
      if (!committed) this.retiring.get(profileId)?.delete(token);
    };
  }

  isRetiringToken(profileId: string, token: string): boolean {
    return this.retiring.get(profileId)?.has(token) ?? false;
  }

  async verifyProfileCredentialWith<T>(
    profileId: string,
    token: string,
    probe: () => unknown | Promise<unknown>,
    commit: (revision: number) => T | Promise<T>,
  ): Promise<T | false> {
    try {
      const revision = this.profileAuthRevision(profileId);
      const ok = await probe();
      if (!ok) return false;
      if (!this.isCurrentProfileCredential(profileId, token)) return false;
      if (this.profileAuthRevision(profileId) !== revision) return false;
      return await commit(revision);
    } catch {
      return false;
    }
  }

  profileUnauthorizedReason(profileId: string): string | undefined {
    return this.flagged.get(profileId);
  }

  isProfileUnauthorized(profileId: string): boolean {
    return this.flagged.has(profileId);
  }

  clearProfileUnauthorized(profileId: string): void {
    this.flagged.delete(profileId);
  }

  onProfileUnauthorized(listener: UnauthorizedListener): () => void {
    return this.listeners.add(listener);
  }
}

// The page's one book.
export const credentials = new CredentialBook();
export const serializeCredentialWrite = credentials.serializeCredentialWrite.bind(credentials);
export const profileAuthRevision = credentials.profileAuthRevision.bind(credentials);
export const acceptProfileCredential = credentials.acceptProfileCredential.bind(credentials);
export const isCurrentProfileCredential = credentials.isCurrentProfileCredential.bind(credentials);
export const reportProfileUnauthorized = credentials.reportProfileUnauthorized.bind(credentials);
export const reportProfileAuthResponse = credentials.reportProfileAuthResponse.bind(credentials);
export const beginTokenRotation = credentials.beginTokenRotation.bind(credentials);
export const isRetiringToken = credentials.isRetiringToken.bind(credentials);
export const verifyProfileCredentialWith = credentials.verifyProfileCredentialWith.bind(credentials);
export const profileUnauthorizedReason = credentials.profileUnauthorizedReason.bind(credentials);
export const clearProfileUnauthorized = credentials.clearProfileUnauthorized.bind(credentials);
export const onProfileUnauthorized = credentials.onProfileUnauthorized.bind(credentials);
