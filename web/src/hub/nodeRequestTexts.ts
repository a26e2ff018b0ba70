import { registerTranslations } from "#/i18n/translate";

export const NODE_REQUEST_TEXTS = {
  "nodeRequest.hubSilent": ["Hub {seconds} 秒内没有响应", "The Hub did not answer within {seconds} s"],
  "nodeRequest.waitTimeout": ["等待节点响应超时", "Timed out waiting for the node"],
  "nodeRequest.waitTimeoutLast": ["等待节点响应超时（最后一次：{error}）", "Timed out waiting for the node (last: {error})"],
  "nodeRequest.purged": ["内容已过期，请点「重新读取」", "The content has expired; click “Read again”"],
  "nodeRequest.stillPending": ["还在等节点响应，请稍后点「重新读取」", "Still waiting for the node; click “Read again” in a moment"],
  "nodeRequest.unknownStatus": [
    "Hub 返回了这一版 app 认不出的状态「{status}」，请点「重新读取」；仍不行请升级 app",
    "The Hub returned a status this app version does not know (“{status}”); click “Read again”, and upgrade the app if it persists",
  ],
  "nodeRequest.notFound": ["Hub 上找不到这次请求（可能已过期），请点「重新读取」", "The Hub cannot find this request (it may have expired); click “Read again”"],
  "nodeRequest.noReason": ["未说明原因", "No reason given"],
  "nodeRequest.unknownOperation": ["节点不认识这个操作，请升级节点", "The node does not know this operation; upgrade the node"],
  "nodeRequest.rulesFile": ["规则文件", "rules file"],
  "nodeRequest.reading": ["正在向节点读取 {file}…", "Reading {file} from the node…"],
  "nodeRequest.writing": ["正在写入 {file}…", "Writing {file}…"],
  "nodeRequest.saved": ["{file} 已保存到节点工作目录", "{file} was saved to the node's working directory"],
  "nodeRequest.missingFile": ["节点工作目录下还没有 {file}，保存后会新建", "The node's working directory has no {file} yet; saving creates it"],
  "nodeRequest.readFailed": ["节点读取失败：{error}", "The node failed to read: {error}"],
  "nodeRequest.writeFailed": ["节点写入失败：{error}", "The node failed to write: {error}"],
  "nodeRequest.timeoutCapable": [
    "节点 60 秒内没有取走这次请求。它的版本{version}支持规则文件，多半是节点和 Hub 之间的实时连接断了，或节点卡住了；重启这个节点通常能恢复",
    "The node did not pick up this request within 60 s. Its version{version} supports rules files, so the live link between the node and the Hub is most likely broken or the node is stuck; restarting the node usually helps",
  ],
  "nodeRequest.timeoutOld": [
    "节点 60 秒内没有响应：可能离线，或版本太旧（agent-node 需要 2.5.0-preview.58 或更新，Claude Code 会话需要 ravo 2.3.0-preview.111 或更新）",
    "The node did not answer within 60 s: it may be offline or too old (agent-node needs 2.5.0-preview.58 or later, Claude Code sessions need ravo 2.3.0-preview.111 or later)",
  ],
  "nodeRequest.maxWait": [
    "等了 90 秒仍没有拿到结果（节点可能已经回了，但结果没有传到这里），请点「重新读取」",
    "No result after 90 s (the node may have answered, but the result did not arrive here); click “Read again”",
  ],
  "nodeRequest.agentNodeTooOld": [
    "这个节点的 agent-node 版本{version}还不支持查看规则文件，升级到 2.5.0-preview.58 或更新后可用",
    "This node's agent-node version{version} cannot show its rules file yet; upgrade to 2.5.0-preview.58 or later",
  ],
  "nodeRequest.claudeTooOld": [
    "这个 Claude Code 会话的 ravo 版本{version}还不支持查看规则文件，升级到 ravo 2.3.0-preview.111 或更新并重启会话后可用",
    "This Claude Code session's ravo version{version} cannot show its rules file yet; upgrade to ravo 2.3.0-preview.111 or later and restart the session",
  ],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(NODE_REQUEST_TEXTS);
