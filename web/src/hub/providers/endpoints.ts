// Which protocols a provider speaks and at which address: its own protocol
// at its base address, each secondary protocol at its own endpoint.
import type { HubProvider, HubProviderProtocol } from "./records";

export function resolveHubProviderEndpointForProtocol(provider: Pick<HubProvider, "protocol" | "baseUrl" | "endpoints">, protocol: HubProviderProtocol): string | null {
  if (provider.protocol === protocol) return provider.baseUrl;
  return provider.endpoints?.[protocol] ?? null;
}

export const providerSupportsProtocol = (provider: Pick<HubProvider, "protocol" | "baseUrl" | "endpoints">, protocol: HubProviderProtocol): boolean =>
  resolveHubProviderEndpointForProtocol(provider, protocol) !== null;
