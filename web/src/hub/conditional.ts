import type { HubConfig } from "./config";

export const CONDITIONAL_MAX_ENTRIES = 16;
export const CONDITIONAL_MAX_CHARS = 4194304;

interface Entry {
  etag: string;
  text: string;
  parsed?: { value: unknown };
}

// Page-wide store of the last tagged reply per account and path, so a repeat
// read can ask "If-None-Match" and reuse the text (and the parsed value).
export class ConditionalReads {
  private readonly entries = new Map<string, Entry>();
  private total = 0;

  static key(cfg: HubConfig, path: string): string {
    return [cfg.profileId ?? "", cfg.serverUrl, cfg.token, cfg.networkId ?? "", path].join("\u0000");
  }

  headers(cfg: HubConfig, path: string): Record<string, string> {
    const entry = this.entries.get(ConditionalReads.key(cfg, path));
    return entry ? { "If-None-Match": entry.etag } : {};
  }

  private remove(key: string): void {
    const old = this.entries.get(key);
    if (!old) return;
    this.total -= old.text.length;
    this.entries.delete(key);
  }

  private touch(key: string, entry: Entry): void {
    this.entries.delete(key);
    this.entries.set(key, entry);
  }

  store(cfg: HubConfig, path: string, etag: string | null, text: string): void {
    const key = ConditionalReads.key(cfg, path);
    this.remove(key);
    if (!etag || text.length > CONDITIONAL_MAX_CHARS) return;
    this.entries.set(key, { etag, text });
    this.total += text.length;
    this.trim(CONDITIONAL_MAX_ENTRIES, CONDITIONAL_MAX_CHARS);
  }

  private trim(maxEntries: number, maxChars: number): void {
    for (const key of this.entries.keys()) {
      const over = this.entries.size > maxEntries || (this.total > maxChars && this.entries.size > 1);
      if (!over) break;
      this.remove(key);
    }
  }

  // On 304 the stored text (null without an entry); otherwise the body text,
  // remembered under its etag or forgotten when the reply has none.
  async readText(cfg: HubConfig, path: string, response: Response): Promise<string | null> {
    const key = ConditionalReads.key(cfg, path);
    if (response.status === 304) {
      const entry = this.entries.get(key);
      if (!entry) return null;
      this.touch(key, entry);
      return entry.text;
    }
    const text = await response.text();
    this.store(cfg, path, response.headers.get("etag"), text);
    return text;
  }

  getParsed(cfg: HubConfig, path: string): { value: unknown } | undefined {
    return this.entries.get(ConditionalReads.key(cfg, path))?.parsed;
  }

  setParsed(cfg: HubConfig, path: string, value: unknown): void {
    const entry = this.entries.get(ConditionalReads.key(cfg, path));
    if (entry) entry.parsed = { value };
  }

  trimTo(keep = 4): void {
    this.trim(keep, Infinity);
  }

  clear(): void {
    this.entries.clear();
    this.total = 0;
  }

  size(): number {
    return this.entries.size;
  }

  has(cfg: HubConfig, path: string): boolean {
    return this.entries.has(ConditionalReads.key(cfg, path));
  }
}

export const conditionalReads = new ConditionalReads();
export const conditionalHeaders = conditionalReads.headers.bind(conditionalReads);
export const readConditionalText = conditionalReads.readText.bind(conditionalReads);
export const getConditionalParsed = (cfg: HubConfig, path: string) => conditionalReads.getParsed(cfg, path)?.value;
export const setConditionalParsed = conditionalReads.setParsed.bind(conditionalReads);
export const trimConditionalReads = conditionalReads.trimTo.bind(conditionalReads);
export const clearConditionalReads = conditionalReads.clear.bind(conditionalReads);
