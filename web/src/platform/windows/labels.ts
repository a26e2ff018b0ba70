// Window labels. A family's member is named by a hash of what it shows, so a
// second request for the same thing finds the window it already has. Every
// label stays within the permission table's patterns and the host's label
// characters ([A-Za-z0-9-/:_]).

export const SETTINGS_WINDOW_LABEL = "settings";
export const IMAGE_VIEWER_LABEL = "image-viewer";
export const MAIN_WINDOW_LABEL = "main";

const SEP = "\u0000";

// Each code point contributes only its first UTF-16 unit, so a character
// outside the Basic Multilingual Plane hashes like its high surrogate alone.
export function labelHash(key: string): string {
  let h = 5381;
  for (const ch of key) h = ((Math.imul(h, 33) >>> 0) ^ ch.charCodeAt(0)) >>> 0;
  return h.toString(16);
}

// An absent profile id and an empty one name the same window.
export const taskWindowLabel = (taskId: string, profileId?: string | null): string =>
  "task-" + labelHash(["task", profileId ?? "", taskId].join(SEP));

export const chatWindowLabel = (alias: string, profileId?: string | null): string =>
  "chat-" + labelHash([profileId ?? "", alias].join(SEP));

export const workspaceWindowLabel = (profileId: string): string => "workspace-" + labelHash(["workspace", profileId].join(SEP));

export const daemonSettingsWindowLabel = (profileId: string, networkId: string, alias: string): string =>
  "daemon-settings-" + labelHash(JSON.stringify([profileId, networkId, alias]));

export const isTaskWindowLabel = (label: string | null | undefined): boolean => !!label && label.startsWith("task-");
export const isDaemonSettingsWindowLabel = (label: string | null | undefined): boolean =>
  !!label && label.startsWith("daemon-settings-");
