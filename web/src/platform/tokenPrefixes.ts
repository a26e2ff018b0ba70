// The bearer-token prefixes this system knows by sight, in the order the
// native redaction tries them (user-token prefix first). Kept equal to the
// native list by a test.
export const REDACTED_TOKEN_PREFIXES = ["utsv_", "ntsv_", "atsv_", "ktsv_", "ghp_", "github_pat_", "xai-"] as const;
export const HUB_USER_TOKEN_PREFIX = REDACTED_TOKEN_PREFIXES[0];
