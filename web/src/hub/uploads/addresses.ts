// Addresses of files the Hub serves, and of their direct descriptors.

const FILE_ADDRESS = /^(.*\/api\/files\/[A-Za-z0-9_-]{8,64})(?:[?#].*)?$/;

export function directFileDescriptorUrl(fileUrl: string): string | null {
  const match = FILE_ADDRESS.exec(fileUrl);
  return match ? `${match[1]}/direct` : null;
}

// Adds "proxy=1" unless the query already asks for the proxy. Built by
// string so nothing already in the address is re-encoded, and before a
// fragment, where a parameter would never reach the Hub.
export function appendHubProxyParam(url: string): string {
  const hashAt = url.indexOf("#");
  const head = hashAt < 0 ? url : url.slice(0, hashAt);
  const fragment = hashAt < 0 ? "" : url.slice(hashAt);
  const queryAt = head.indexOf("?");
  const query = queryAt < 0 ? "" : head.slice(queryAt + 1);
  if (new URLSearchParams(query).getAll("proxy").some((v) => /^(1|true)$/i.test(v))) return url;
  const joiner = queryAt < 0 ? "?" : query === "" || query.endsWith("&") ? "" : "&";
  return `${head}${joiner}proxy=1${fragment}`;
}
