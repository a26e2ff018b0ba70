// The Hub calls of the tag catalog: read it, change it, add a tag. Failures
// come back as values holding a translation key; writes are sent once and
// never repeated here (the board's poll is the only retry, and only reads).
import type { HubConfig } from "#/hub/config";
import { hubJsonCall } from "#/hub/jsonCall";
import { hubPath } from "#/hub/path";
import { readTagCatalog, tagDepth, tagName, TAG_TREE_MAX_LEVELS, type TagCatalog } from "./tagCatalog";
import { checkTagOp, tagOpBody, type TagOp } from "./tagOps";

export const TAG_CATALOG_DEADLINE_MS = 15000;
export const TAG_WRITE_DEADLINE_MS = 20000;

type Doc = Record<string, unknown>;
// status 0: no answer in time, or none that can be trusted to have come from the Hub.
export type TagReply = { status: number; body: Doc | null; timedOut: boolean };

const isObject = (v: unknown): v is Doc => typeof v === "object" && v !== null && !Array.isArray(v);

async function tagCall(cfg: HubConfig, method: string, segments: string[], ms: number, body?: Doc): Promise<TagReply> {
  const path = hubPath(["api", "requirements", "tags", ...segments], { network_id: cfg.networkId || undefined });
  const reply = await hubJsonCall(cfg, method, path, body, { timeoutMs: ms, headers: { "X-Ravo-Accept-Columns": "abandoned" } });
  return "thrown" in reply ? { status: 0, body: null, timedOut: reply.timedOut ?? false } : { status: reply.status, body: reply.body, timedOut: false };
}

const codeOf = (body: Doc | null): string => (body && typeof body.error === "string" ? body.error : "");

// The catalog, or null when the Hub did not give one.
export async function fetchTagCatalog(cfg: HubConfig): Promise<TagCatalog | null> {
  const reply = await tagCall(cfg, "GET", [], TAG_CATALOG_DEADLINE_MS);
  if (reply.status < 200 || reply.status > 299) return null;
  return readTagCatalog(reply.body);
}

export type TagOpResult =
  | { ok: true; affected: number }
  // `reload`: the tag is gone, so the catalog must be read again.
  | { ok: false; error: string; reload: boolean };

export function tagOpErrorKey(status: number, code: string): string {
  if (status === 0) return "tagErr.deadline";
  switch (code) {
    case "invalid_tag":
    case "invalid_tag_color":
    case "same_tag":
    case "invalid_tag_op":
      return `tagErr.${code}`;
    case "tag_cycle":
    case "tag_too_deep":
      return "tagErr.tag_cycle";
    case "tag_not_found":
      return "tagErr.tag_not_found";
  }
  if (status === 404) return "tagErr.tag_not_found";
  if (status === 403) return "tagErr.forbidden";
  return "tagErr.other";
}

export async function runTagOp(cfg: HubConfig, op: TagOp): Promise<TagOpResult> {
  const refused = checkTagOp(op);
  if (refused) return { ok: false, error: refused, reload: false };
  const reply = await tagCall(cfg, "POST", ["ops"], TAG_WRITE_DEADLINE_MS, tagOpBody(op));
  if (reply.status === 200 && reply.body?.ok === true) {
    const n = reply.body.affected;
    return { ok: true, affected: typeof n === "number" && Number.isFinite(n) && n >= 0 ? Math.floor(n) : 0 };
  }
  const error = reply.status === 0 && !reply.timedOut ? "tagErr.other" : tagOpErrorKey(reply.status, codeOf(reply.body));
  return { ok: false, error, reload: error === "tagErr.tag_not_found" };
}

export interface CreatedTag {
  name: string;
  parentId: string | null;
  depth: number;
  parentRegistered: boolean;
}

export type CreateTagResult = { ok: true; tag: CreatedTag } | { ok: false; error: string };

// Why a new tag must not be sent, before any request. Depths are counted
// from 1 here, as the Hub counts them.
export function checkTagCreate(
  catalog: TagCatalog | null,
  capabilities: readonly string[],
  name: string,
  parent: string | null,
): string | null {
  if (parent !== null && !capabilities.includes("tag_tree")) return "tagErr.needsTree";
  if (!capabilities.includes("tag_ops") || catalog?.canManage !== true) return "tagErr.forbidden";
  if (parent !== null && !catalog.tags.includes(parent)) return "tagErr.parentMissing";
  const clean = tagName(name);
  if (!clean) return "tagErr.invalid_tag";
  if (catalog.tags.includes(clean)) return "tagErr.exists";
  if (parent !== null && tagDepth(catalog, parent) + 1 >= TAG_TREE_MAX_LEVELS) return "tagErr.depth";
  return null;
}

// The Hub's answer to a create, trusted only when it names exactly what was
// sent at the depth that follows from the parent.
export function readCreateReply(reply: TagReply, name: string, parent: string | null, parentDepth: number): CreateTagResult {
  const code = codeOf(reply.body);
  if (reply.status === 0) return { ok: false, error: "tagErr.createUnconfirmed" };
  if (reply.status === 403) return { ok: false, error: "tagErr.forbidden" };
  if (code === "tag_parent_not_found" || code === "invalid_tag_parent_id") return { ok: false, error: "tagErr.parentMissing" };
  if (code === "invalid_tag") return { ok: false, error: "tagErr.invalid_tag" };
  if (code === "tag_parent_cycle") return { ok: false, error: "tagErr.parentCycle" };
  if (code === "tag_depth_exceeded") return { ok: false, error: "tagErr.depth" };
  if (reply.status === 409 && code === "tag_exists") return { ok: false, error: "tagErr.exists" };
  if (reply.status === 404 || reply.status === 405) return { ok: false, error: "tagErr.createUnsupported" };
  const unconfirmed = { ok: false, error: "tagErr.createUnconfirmed" } as const;
  if (reply.status !== 201 || reply.body?.ok !== true) return reply.status >= 400 ? { ok: false, error: "tagErr.other" } : unconfirmed;
  const tag = reply.body.tag;
  const registered = reply.body.parent_registered;
  if (!isObject(tag) || typeof registered !== "boolean") return unconfirmed;
  const sentParent = tag.parent_id === undefined || tag.parent_id === null ? null : tag.parent_id;
  const wantDepth = parent === null ? 1 : parentDepth + 1;
  if (tag.name !== name || sentParent !== parent) return unconfirmed;
  if (!Number.isSafeInteger(tag.depth) || tag.depth !== wantDepth || wantDepth < 1 || wantDepth > TAG_TREE_MAX_LEVELS) return unconfirmed;
  if (registered && !(parent !== null && wantDepth === 2)) return unconfirmed;
  return { ok: true, tag: { name, parentId: parent, depth: wantDepth, parentRegistered: registered } };
}

export async function createTag(
  cfg: HubConfig,
  catalog: TagCatalog | null,
  capabilities: readonly string[],
  rawName: string,
  parent: string | null,
): Promise<CreateTagResult> {
  const refused = checkTagCreate(catalog, capabilities, rawName, parent);
  if (refused || !catalog) return { ok: false, error: refused ?? "tagErr.forbidden" };
  const name = tagName(rawName) as string;
  const parentDepth = parent === null ? 0 : tagDepth(catalog, parent) + 1;
  const reply = await tagCall(cfg, "POST", ["create"], TAG_WRITE_DEADLINE_MS, { name, parent_id: parent });
  return readCreateReply(reply, name, parent, parentDepth);
}
