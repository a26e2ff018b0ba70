import { invoke } from "./invoke";

// The framework's HTTP service. Hosts without it answer its command with
// their "not supported" text, which reaches the caller as the failure.
export async function pluginFetch(input: string | URL | Request, init: RequestInit = {}): Promise<Response> {
  const url = input instanceof Request ? input.url : String(input);
  const method = (init.method ?? (input instanceof Request ? input.method : "GET")).toUpperCase();
  await invoke("plugin:http|fetch", { url, method });
  throw "http|fetch is not supported on this platform";
}
