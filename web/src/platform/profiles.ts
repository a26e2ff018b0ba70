import { CredentialBook, credentials as pageCredentials } from "./credentials";
import { asHubConfig, parseJsonReply, parseSessionReply, type HubConfig } from "./hubConfig";
import { defaultNative, type NativeAccess } from "./native";
import { pageStorage, readStoredJson, removeStored, writeStored, type KeyValueStore } from "./storage";

export const LEGACY_SESSION_ID = "legacy";
const SESSIONS_KEY = "hub_sessions_v2";
const LEGACY_KEY = "hub_config_v1";
const SESSION_KEY_PREFIX = "hub_session_";

export interface ProfileMeta {
  profileId: string;
  serverUrl: string;
  username?: string;
  networkId?: string;
  displayName?: string;
  requiresReauth?: boolean;
  createdAt?: number | string;
  updatedAt?: number | string;
}

export interface ProfileList {
  schema_version: number;
  active_profile_id: string | null;
  profiles: ProfileMeta[];
}

export interface SessionEntry {
  id: string;
  serverUrl: string;
  username: string;
  networkId?: string;
  displayName?: string;
  requiresReauth?: boolean;
  createdAt: number;
  updatedAt: number;
}

export interface SessionsIndex {
  v: 2;
  active: string | null;
  sessions: SessionEntry[];
}

export interface ProfileClientDeps {
  native?: NativeAccess;
  storage?: () => KeyValueStore | null;
  credentials?: CredentialBook;
  now?: () => number;
  random?: () => number;
}

function sameServer(a: string, b: string): boolean {
  const norm = (s: string) => s.replace(/\/+$/, "").toLowerCase();
  return norm(a) === norm(b);
}

// A named profile's reply: anything but a valid session is "invalid".
function parseProfileReply(reply: unknown): HubConfig {
  let config: HubConfig | null = null;
  try {
    config = parseSessionReply(reply);
  } catch {
    // Not JSON: reported below like any other unusable reply.
  }
  if (!config) throw "saved profile is invalid";
  return config;
}

export function normaliseProfileList(value: unknown): ProfileList {
  const v = (typeof value === "object" && value !== null ? value : {}) as Record<string, unknown>;
  return {
    schema_version: typeof v.schema_version === "number" ? v.schema_version : 1,
    active_profile_id: typeof v.active_profile_id === "string" ? v.active_profile_id : null,
    profiles: Array.isArray(v.profiles) ? (v.profiles as ProfileMeta[]) : [],
  };
}

export function createProfileClient(deps: ProfileClientDeps = {}) {
  const native = deps.native ?? defaultNative;
  const storage = deps.storage ?? pageStorage;
  const book = deps.credentials ?? pageCredentials;
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;

  const sessionKey = (id: string) => (id === LEGACY_SESSION_ID ? LEGACY_KEY : SESSION_KEY_PREFIX + id);

  function generateId(): string {
    let tail = "";
    for (let i = 0; i < 6; i++) tail += Math.floor(random() * 36).toString(36);
    return "m-" + now().toString(36) + tail;
  }

  const readJson = (key: string): unknown => readStoredJson(key, storage());

  function writeIndex(index: SessionsIndex): void {
    writeStored(SESSIONS_KEY, JSON.stringify(index), storage());
  }

  function loadIndex(): SessionsIndex {
    const raw = readJson(SESSIONS_KEY) as Record<string, unknown> | null;
    if (raw && typeof raw === "object" && raw.v === 2 && Array.isArray(raw.sessions)) {
      const sessions = (raw.sessions as unknown[]).filter(
        (e): e is SessionEntry =>
          typeof e === "object" &&
          e !== null &&
          typeof (e as SessionEntry).id === "string" &&
          (e as SessionEntry).id !== "" &&
          typeof (e as SessionEntry).serverUrl === "string",
      );
      const active =
        typeof raw.active === "string" && sessions.some((s) => s.id === raw.active)
          ? raw.active
          : (sessions[0]?.id ?? null);
      return { v: 2, active, sessions };
    }
    const legacy = asHubConfig(readJson(LEGACY_KEY));
    if (legacy) {
      const at = now();
      const entry: SessionEntry = {
        id: LEGACY_SESSION_ID,
        serverUrl: legacy.serverUrl,
        username: legacy.username ?? "",
        createdAt: at,
        updatedAt: at,
      };
      if (legacy.networkId) entry.networkId = legacy.networkId;
      if (legacy.displayName) entry.displayName = legacy.displayName;
      const index: SessionsIndex = { v: 2, active: LEGACY_SESSION_ID, sessions: [entry] };
      writeIndex(index);
      return index;
    }
    return { v: 2, active: null, sessions: [] };
  }

  function storedConfig(id: string): HubConfig | null {
    const config = asHubConfig(readJson(sessionKey(id)));
    if (!config) return null;
    return id === LEGACY_SESSION_ID ? config : { ...config, profileId: id };
  }

  function writeConfig(id: string, config: HubConfig): void {
    const value: HubConfig = { ...config };
    if (id === LEGACY_SESSION_ID) delete value.profileId;
    else value.profileId = id;
    writeStored(sessionKey(id), JSON.stringify(value), storage());
  }

  function indexSave(config: HubConfig): HubConfig {
    const index = loadIndex();
    const found = config.profileId
      ? index.sessions.find((s) => s.id === config.profileId)
      : index.sessions.find(
          (s) => sameServer(s.serverUrl, config.serverUrl) && (s.username ?? "") === (config.username ?? ""),
        );
    const id = found?.id ?? config.profileId ?? generateId();
    writeConfig(id, config);
    const at = now();
    const entry: SessionEntry = {
      id,
      serverUrl: config.serverUrl,
      username: config.username ?? found?.username ?? "",
      createdAt: found?.createdAt ?? at,
      updatedAt: at,
    };
    if (config.networkId) entry.networkId = config.networkId;
    const displayName = config.displayName ?? found?.displayName;
    if (displayName !== undefined) entry.displayName = displayName;
    if (found?.requiresReauth) entry.requiresReauth = true;
    const position = index.sessions.findIndex((s) => s.id === id);
    if (position >= 0) index.sessions[position] = entry;
    else index.sessions.push(entry);
    index.active = id;
    writeIndex(index);
    return id === LEGACY_SESSION_ID ? { ...config, profileId: undefined } : { ...config, profileId: id };
  }

  function indexRemove(id: string): void {
    const index = loadIndex();
    index.sessions = index.sessions.filter((s) => s.id !== id);
    if (index.active === id) index.active = index.sessions[0]?.id ?? null;
    writeIndex(index);
    removeStored(sessionKey(id), storage());
  }

  function acceptResult(config: HubConfig): HubConfig {
    if (config.profileId) book.acceptProfileCredential(config.profileId, config.token);
    return config;
  }

  const client = {
    saveConfig(config: HubConfig): Promise<HubConfig> {
      return book.serializeCredentialWrite(async () => {
        if (native.inShell()) {
          const reply = await native.invoke<string>("save_desktop_profile", { sessionJson: JSON.stringify(config) });
          return acceptResult(parseSessionReply(reply) ?? config);
        }
        return acceptResult(indexSave(config));
      });
    },

    async loadConfig(): Promise<HubConfig | null> {
      if (native.inShell()) return parseSessionReply(await native.invoke<string | null>("load_active_desktop_profile"));
      try {
        const index = loadIndex();
        return index.active ? storedConfig(index.active) : null;
      } catch {
        return null;
      }
    },

    async clearConfig(): Promise<void> {
      if (native.inShell()) {
        const active = await client.loadConfig();
        if (active?.profileId) await client.removeHubProfile(active.profileId);
        return;
      }
      const index = loadIndex();
      if (index.active) indexRemove(index.active);
    },

    sessionIdOf(config: HubConfig | null | undefined): string | undefined {
      if (!config) return undefined;
      if (native.inShell()) return config.profileId;
      return config.profileId ?? LEGACY_SESSION_ID;
    },

    async listHubProfiles(): Promise<ProfileList> {
      if (native.inShell()) return normaliseProfileList(parseJsonReply(await native.invoke("list_desktop_profiles")));
      const index = loadIndex();
      return {
        schema_version: 2,
        active_profile_id: index.active,
        profiles: index.sessions.map((s) => ({ ...s, profileId: s.id, requiresReauth: !!s.requiresReauth })),
      };
    },

    async switchHubProfile(profileId: string): Promise<HubConfig> {
      if (native.inShell()) {
        return parseProfileReply(await native.invoke("switch_desktop_profile", { profileId }));
      }
      const index = loadIndex();
      if (!index.sessions.some((s) => s.id === profileId)) throw "saved account not found";
      const config = storedConfig(profileId);
      if (!config) throw "saved account is invalid";
      index.active = profileId;
      writeIndex(index);
      return config;
    },

    async loadHubProfile(profileId: string): Promise<HubConfig> {
      if (!native.inShell()) throw "per-window profiles are currently available on desktop";
      return parseProfileReply(await native.invoke("load_desktop_profile", { profileId }));
    },

    async loadSavedProfileConfig(profileId: string): Promise<HubConfig | null> {
      if (native.inShell()) return client.loadHubProfile(profileId);
      return storedConfig(profileId);
    },

    async removeHubProfile(profileId: string): Promise<void> {
      if (native.inShell()) {
        await native.invoke("remove_desktop_profile", { profileId });
        return;
      }
      indexRemove(profileId);
    },

    markHubProfileRequiresReauth(
      profileId: string,
      required = true,
      expectedToken?: string,
      expectedRevision?: number,
    ): Promise<boolean> {
      return book.serializeCredentialWrite(async () => {
        const revisionMoved = () =>
          expectedRevision !== undefined && book.profileAuthRevision(profileId) !== expectedRevision;
        if (revisionMoved()) return false;
        if (expectedToken !== undefined) {
          const saved = await client.loadSavedProfileConfig(profileId);
          if (!saved) return false;
          if (saved.token !== expectedToken) {
            book.acceptProfileCredential(profileId, saved.token);
            return false;
          }
        }
        if (revisionMoved()) return false;
        if (native.inShell()) {
          await native.invoke("mark_desktop_profile_requires_reauth", { profileId, required });
        } else {
          const index = loadIndex();
          const entry = index.sessions.find((s) => s.id === profileId);
          if (entry) {
            if (required) entry.requiresReauth = true;
            else delete entry.requiresReauth;
            writeIndex(index);
          }
        }
        return expectedRevision === undefined || !revisionMoved();
      });
    },

    async updateHubProfile(profileId: string, update: { serverUrl: string; displayName?: string | null }): Promise<void> {
      const displayName = (update.displayName ?? "").trim();
      if (native.inShell()) {
        await native.invoke("update_desktop_profile", {
          profileId,
          serverUrl: update.serverUrl,
          displayName: displayName || null,
        });
        return;
      }
      const index = loadIndex();
      const entry = index.sessions.find((s) => s.id === profileId);
      if (!entry) throw "saved account not found";
      const config = storedConfig(profileId);
      if (!config) throw "saved account is invalid";
      const next: HubConfig = { ...config, serverUrl: update.serverUrl };
      if (displayName) next.displayName = displayName;
      else delete next.displayName;
      writeConfig(profileId, next);
      entry.serverUrl = update.serverUrl;
      if (displayName) entry.displayName = displayName;
      else delete entry.displayName;
      entry.updatedAt = now();
      writeIndex(index);
    },

    async persistProfileNetworkId(config: HubConfig, networkId: string): Promise<void> {
      if (native.inShell()) return;
      const id = config.profileId ?? LEGACY_SESSION_ID;
      const stored = storedConfig(id);
      const index = loadIndex();
      const entry = index.sessions.find((s) => s.id === id);
      if (stored && stored.networkId !== networkId) writeConfig(id, { ...stored, networkId });
      if (entry && entry.networkId !== networkId) {
        entry.networkId = networkId;
        entry.updatedAt = now();
        writeIndex(index);
      }
    },

    async getDesktopStorageDiagnostics(): Promise<unknown> {
      if (!native.inShell()) return null;
      return parseJsonReply(await native.invoke("desktop_storage_diagnostics"));
    },
  };
  return client;
}

export type ProfileClient = ReturnType<typeof createProfileClient>;

export const profiles = createProfileClient();
