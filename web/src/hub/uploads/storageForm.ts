// The storage settings form: what it starts with, and the body a save sends
// or the first error in the order the fields are shown (the main fields,
// then the advanced ones). The access keys start empty, so a stored key is
// never shown; typed ones go only into the body built here.
import { t } from "#/i18n/translate";
import type { HubStorageSnapshot, StorageProvider } from "./storageConfig";
import "./texts";

export const SELECTABLE_HUB_STORAGE_PROVIDERS = ["s3", "oss"] as const;
const MB = 1048576;

export interface HubStorageForm {
  enabled: boolean;
  provider: StorageProvider;
  bucket: string;
  region: string;
  accessKeyId: string;
  accessKeySecret: string;
  repoId: string;
  endpoint: string;
  prefix: string;
  maxFileMb: string;
}

export function initialHubStorageForm(snapshot: HubStorageSnapshot): HubStorageForm {
  return {
    enabled: snapshot.enabled,
    provider: snapshot.provider,
    bucket: snapshot.bucket,
    region: snapshot.region,
    accessKeyId: "",
    accessKeySecret: "",
    repoId: snapshot.repoId,
    endpoint: snapshot.endpoint,
    prefix: snapshot.prefix,
    maxFileMb: String(Math.round(snapshot.maxFileBytes / MB)),
  };
}

const BUCKET = /^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$/;
const REGION = /^[a-z0-9-]{2,40}$/;
const REPO = /^([A-Za-z0-9._-]{1,100})\/([A-Za-z0-9._-]{1,120})$/;
const BLANK_OR_CONTROL = /[\p{White_Space}\p{Cc}]/u;
const LOOPBACK = new Set(["localhost", "127.0.0.1", "[::1]"]);

// https, or plain http only to this machine, and never with user info.
export function validStorageEndpoint(text: string): boolean {
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return false;
  }
  if (url.username !== "" || url.password !== "") return false;
  return url.protocol === "https:" || (url.protocol === "http:" && LOOPBACK.has(url.hostname));
}

export type StorageWrite = { ok: true; body: Record<string, unknown> } | { ok: false; error: string };

export function mergeHubStorageWrite(form: HubStorageForm, snapshot: HubStorageSnapshot): StorageWrite {
  const fail = (key: string): StorageWrite => ({ ok: false, error: t(key) });
  const bucket = form.bucket.trim();
  const region = form.region.trim();
  const endpoint = form.endpoint.trim();
  // Keys as typed: a blank inside or around one is refused, not trimmed away.
  const keyId = form.accessKeyId;
  const keySecret = form.accessKeySecret;

  if (form.provider === "modelscope") {
    // A dataset repository is readable by anyone who finds it: kept only
    // as it is, switched off.
    if (form.enabled) return fail("uploads.storageModelscopeNotPrivate");
    const repo = REPO.exec(form.repoId.trim());
    if (!repo || form.repoId.includes("..")) return fail("uploads.storageRepoId");
  } else {
    if (!BUCKET.test(bucket) || bucket.includes("..")) return fail("uploads.storageBucket");
    if (!REGION.test(region)) return fail("uploads.storageRegion");
  }
  const keptByNetwork = snapshot.configured && snapshot.source === "network" && snapshot.provider === form.provider;
  const typedKeys = keyId !== "" || keySecret !== "";
  if ((typedKeys && (keyId === "" || keySecret === "")) || (!typedKeys && !keptByNetwork && form.provider !== "modelscope")) {
    return fail("uploads.storageKeyPair");
  }
  if (BLANK_OR_CONTROL.test(keyId) || BLANK_OR_CONTROL.test(keySecret)) return fail("uploads.storageKeyBlank");
  if (endpoint !== "" && !validStorageEndpoint(endpoint)) return fail("uploads.storageEndpoint");
  const sizeText = form.maxFileMb.trim();
  const mb = sizeText === "" ? 100 : Number(sizeText);
  if (!Number.isInteger(mb) || mb < 1 || mb > 500) return fail("uploads.storageMaxSize");

  const body: Record<string, unknown> = {
    enabled: form.enabled,
    provider: form.provider,
    bucket,
    region,
    endpoint,
    prefix: form.prefix.trim().replace(/^\/+|\/+$/g, ""),
    public_base_url: "",
    max_file_bytes: mb * MB,
  };
  if (typedKeys) {
    body.access_key_id = keyId;
    body.access_key_secret = keySecret;
  }
  return { ok: true, body };
}
