// @vitest-environment node
import { describe, expect, it } from "vitest";
import { HubRequestError } from "#/hub/account/request";
import { avatarFailureKey, type AvatarAction } from "./failure";
import { AvatarFileError } from "./upload";

describe("avatar failure texts", () => {
  it.each<[string, unknown, AvatarAction, string]>([
    ["a refused type", new AvatarFileError("type"), "upload", "avatar.file.type"],
    ["a refused size", new AvatarFileError("size"), "upload", "avatar.file.size"],
    ["an undecodable picture", new AvatarFileError("decode"), "upload", "avatar.file.decode"],
    ["an upload route the Hub lacks", new HubRequestError("avatar_upload_unsupported", 404), "upload", "avatar.uploadUnsupported"],
    ["a store route the Hub lacks (404)", new HubRequestError("not found", 404), "store", "avatar.hubUnsupported"],
    ["a store route the Hub lacks (405)", new HubRequestError("method not allowed", 405), "store", "avatar.hubUnsupported"],
    // A 404 from the upload's own path is the unsupported upload, never "no avatars".
    ["an upload failing with another status", new HubRequestError("avatar_upload_failed", 500), "upload", "avatar.unconfirmed"],
    ["a mismatching receipt", new HubRequestError("avatar_receipt_mismatch", 0), "store", "avatar.unconfirmed"],
    ["an invalid address the Hub refused", new HubRequestError("invalid avatar_url", 400), "store", "avatar.unconfirmed"],
    ["a network failure", new TypeError("Failed to fetch"), "upload", "avatar.unconfirmed"],
  ])("%s", (_, error, action, key) => {
    expect(avatarFailureKey(error, action)).toBe(key);
  });
});
