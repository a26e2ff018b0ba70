// The Hub path of an uploaded picture and the identity it belongs to.
const ID_PART = "[A-Za-z0-9_-]{1,128}";
const UPLOADED = new RegExp(`^/api/users/(${ID_PART})/avatar/(${ID_PART})\\.png$`);
const USER_ID = new RegExp(`^${ID_PART}$`);

export const isAvatarUserId = (userId: unknown): userId is string => typeof userId === "string" && USER_ID.test(userId);

// The user whose uploaded picture `path` is, or null when it is no such path.
export function uploadedAvatarOwner(path: string): string | null {
  const m = UPLOADED.exec(path);
  return m ? m[1] : null;
}

export const isUploadedAvatarPathOf = (path: unknown, userId: string): boolean => typeof path === "string" && uploadedAvatarOwner(path) === userId;
