// A task's address between windows and people: ravo://task/<network>/<task>,
// "_" standing for no network.
const PREFIX = "ravo://task/";

export const taskLink = (networkId: string | undefined, taskId: string): string =>
  `${PREFIX}${networkId ? encodeURIComponent(networkId) : "_"}/${encodeURIComponent(taskId)}`;

export function parseTaskLink(text: string): { networkId: string | null; taskId: string } | null {
  if (!text.startsWith(PREFIX)) return null;
  const parts = text.slice(PREFIX.length).split("/");
  if (parts.length !== 2 || !parts[0] || !parts[1]) return null;
  try {
    return { networkId: parts[0] === "_" ? null : decodeURIComponent(parts[0]), taskId: decodeURIComponent(parts[1]) };
  } catch {
    return null;
  }
}
