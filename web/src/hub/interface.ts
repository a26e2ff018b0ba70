// What the interface relies on from every Hub.
export const UNSUPPORTED_STATUSES: ReadonlySet<number> = new Set([404, 405, 501]);
export const UNREACHABLE_STATUSES: ReadonlySet<number> = new Set([502, 503, 504]);
export const MCP_ACCEPT = "application/json, text/event-stream";
export const MCP_PROTOCOL_VERSION = "2025-03-26";
export const SERVER_VERSION_MARK = "Tessiva MCP Server v";
export const DEFAULT_HUB_PORT = 9999;

export const isUnsupportedStatus = (status: number) => UNSUPPORTED_STATUSES.has(status);
export const isUnreachableStatus = (status: number) => UNREACHABLE_STATUSES.has(status);
