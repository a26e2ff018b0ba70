// The providers' own device pages. They are product constants, never read
// from a reply or a setting: a challenge is shown only when it names exactly
// this page, so nothing the Hub or a node says can send the user elsewhere.
export const CODEX_DEVICE_VERIFICATION_URL = "https://auth.openai.com/codex/device";
export const GROK_DEVICE_VERIFICATION_BASE_URL = "https://accounts.x.ai/device";

export const GROK_LOGIN_POLL_INTERVAL_MS = 2000;
export const GROK_LOGIN_START_WAIT_MS = 15000;
export const GROK_LOGIN_READ_WAIT_MS = 8000;
export const GROK_LOGIN_MAX_POLL_STEPS = 20;
// Between the long-poll reads of one command.
export const LOGIN_READ_GAP_MS = 600;
// The Hub holds a request for up to its wait; the client waits that long and
// a little more.
export const LOGIN_ABORT_MARGIN_MS = 5000;
export const LOGIN_DONE_REFRESH_MS = 900;
