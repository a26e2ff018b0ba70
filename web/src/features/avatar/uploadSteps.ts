// The upload's steps in order, each one stopping quietly once the page that
// started it is gone.
import { AvatarFileError } from "./upload";
import { avatarFileProblem } from "./uploadRules";

export type UploadStage = "preparing" | "uploading";

export interface UploadSteps {
  // Null when nothing was picked.
  pick(): Promise<File | null>;
  // Scales and encodes; throws an AvatarFileError for a picture it refuses.
  prepare(file: File): Promise<File>;
  upload(file: File): Promise<string>;
  stage(stage: UploadStage): void;
  // False once the page went away.
  alive(): boolean;
}

// The stored address, or null when nothing was picked or the page left.
export async function uploadUserAvatarWith(steps: UploadSteps): Promise<string | null> {
  const picked = await steps.pick();
  if (!picked || !steps.alive()) return null;
  const before = avatarFileProblem(picked);
  if (before) throw new AvatarFileError(before);
  steps.stage("preparing");
  const prepared = await steps.prepare(picked);
  if (!steps.alive()) return null;
  const after = avatarFileProblem(prepared);
  if (after) throw new AvatarFileError(after);
  steps.stage("uploading");
  const url = await steps.upload(prepared);
  return steps.alive() ? url : null;
}
