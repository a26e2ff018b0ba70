// The suggested node name, the working directory made from a name, and the
// checks of a typed directory.
import { checkNodeName, nodeNameKey } from "#/hub/nodeName";
import { t } from "#/i18n/translate";
import type { QuickCreateRuntime } from "./runtimes";
import "./texts";

export function suggestDefaultNodeName(runtime: Pick<QuickCreateRuntime, "prefix"> | undefined, inUse: readonly string[], now: () => number = Date.now): string {
  const head = (runtime?.prefix || "AI") + "助手";
  const taken = new Set(inUse.map(nodeNameKey));
  for (let n = 1; n <= 999; n++) {
    const name = head + n;
    if (!taken.has(nodeNameKey(name)) && checkNodeName(name) === null) return name;
  }
  return head + (now() % 10000);
}

export type Romanize = (text: string) => string[];

// pinyin-pro is large: it is loaded only when a name needs spelling out.
let romanizer: Romanize | null = null;
export const loadedRomanizer = (): Romanize | null => romanizer;
export const loadRomanizer = (): Promise<Romanize> =>
  import("pinyin-pro").then((m) => {
    romanizer = (s) => m.pinyin(s, { toneType: "none", type: "array", nonZh: "consecutive", v: true });
    return romanizer;
  });

const SLUG_MAX = 64;
const ALNUM = "abcdefghijklmnopqrstuvwxyz0123456789";

export function randomSlug(random: (bytes: Uint8Array) => Uint8Array = (b) => crypto.getRandomValues(b)): string {
  const bytes = random(new Uint8Array(6));
  return "node-" + Array.from(bytes, (b) => ALNUM[b % ALNUM.length]).join("");
}

// A non-ASCII name is spelt out first (Chinese as pinyin, syllables apart),
// so 张三 becomes "zhang-san" rather than nothing.
export function slugForName(name: string, romanize: Romanize | null, random?: (bytes: Uint8Array) => Uint8Array): string {
  const spelt = /[^ -~]/.test(name.replace(/\s/g, " ")) && romanize ? romanize(name).join(" ") : name;
  let slug = spelt.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+/, "");
  if (slug && !/^[a-z]/.test(slug)) slug = "node-" + slug;
  slug = slug.slice(0, SLUG_MAX).replace(/-+$/, "");
  return slug || randomSlug(random);
}

// Joined with the root's own separator: a Windows root stays C:\….
export function joinWorkdir(root: string, slug: string): string {
  const sep = root.includes("\\") && !root.includes("/") ? "\\" : "/";
  return root.replace(/[\\/]+$/, "") + sep + slug;
}

const ABSOLUTE = (p: string) => p.startsWith("/") || p === "~" || p.startsWith("~/") || /^[A-Za-z]:[\\/]/.test(p);
const HOME_ITSELF = new Set(["~", "~/", "~\\"]);
const PRINTABLE_ASCII = /^[\x20-\x7e]*$/;

export function checkWorkdir(raw: string, root?: string): string | null {
  const path = raw.trim();
  if (!path) return t("quickCreate.workdir.empty");
  if (!ABSOLUTE(path)) return t("quickCreate.workdir.notAbsolute");
  if (HOME_ITSELF.has(path)) return t("quickCreate.workdir.home");
  const r = (root ?? "").replace(/[\\/]+$/, "");
  const below = r && path.startsWith(r) ? path.slice(r.length) : path;
  if (!PRINTABLE_ASCII.test(below)) return t("quickCreate.workdir.notAscii");
  return null;
}

const WORKDIR_REFUSALS: Record<string, string> = {
  workdir_is_home: "quickCreate.workdir.isHome",
  workdir_is_system_dir: "quickCreate.workdir.isSystem",
  workdir_has_other_node: "quickCreate.workdir.otherNode",
  workdir_create_failed: "quickCreate.workdir.createFailed",
  workdir_not_supported_by_daemon: "quickCreate.workdir.unsupported",
  workdir_invalid: "quickCreate.workdir.invalid",
  workdir_not_ascii: "quickCreate.workdir.notAscii",
};

export const isWorkdirError = (code: string): boolean => code.startsWith("workdir_");

export function workdirRefusalText(code: string, node = ""): string {
  const key = WORKDIR_REFUSALS[code];
  return key ? t(key, { node }) : t("quickCreate.workdir.other", { code });
}
