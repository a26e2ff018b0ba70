// Product pages the creation screen opens in the browser.
export const WINDOWS_COPRESENCE_GUIDE_URL = "https://ravo.pelmor.top/docs/windows-codex-copresence";
