// The text a failed avatar action shows.
import { HubRequestError } from "#/hub/account/request";
import { AVATAR_UPLOAD_UNSUPPORTED, AvatarFileError } from "./upload";

export type AvatarAction = "store" | "upload";

export function avatarFailureKey(error: unknown, action: AvatarAction): string {
  if (error instanceof AvatarFileError) return `avatar.file.${error.problem}`;
  if (error instanceof HubRequestError) {
    if (error.message === AVATAR_UPLOAD_UNSUPPORTED) return "avatar.uploadUnsupported";
    if (action === "store" && (error.status === 404 || error.status === 405)) return "avatar.hubUnsupported";
  }
  return "avatar.unconfirmed";
}
