import type { HubConfig } from "#/hub/config";
import { fetchNetworkId } from "#/hub/identity";
import { registerHubAccount } from "./api";

export interface NewAccount {
  username: string;
  password: string;
  displayName?: string;
  clientLabel: string;
}

// Registers and gives the config to save, on the account's default network.
// The caller checked the input with validateNewUser.
export async function registerAccountConfig(serverUrl: string, account: NewAccount): Promise<HubConfig> {
  const username = account.username.trim();
  const displayName = (account.displayName ?? "").trim();
  const answer = await registerHubAccount(serverUrl, {
    username,
    password: account.password,
    client_label: account.clientLabel,
    ...(displayName ? { display_name: displayName } : {}),
  });
  const token = answer?.token;
  if (typeof token !== "string" || token === "") throw new Error("register ok but no token in response");
  const cfg: HubConfig = { serverUrl, token, username };
  const networkId = await fetchNetworkId(cfg);
  if (networkId) cfg.networkId = networkId;
  return cfg;
}
