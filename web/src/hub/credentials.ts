// The refused-accounts registry is the platform's credential book: one copy,
// so a 401 flag and its listeners never split.
export {
  acceptProfileCredential,
  beginTokenRotation,
  clearProfileUnauthorized,
  isCurrentProfileCredential,
  isRetiringToken,
  onProfileUnauthorized,
  profileAuthRevision,
  profileUnauthorizedReason,
  reportProfileAuthResponse,
  reportProfileUnauthorized,
  serializeCredentialWrite,
  verifyProfileCredentialWith,
} from "#/platform/credentials";
