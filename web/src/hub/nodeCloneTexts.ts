import { registerTranslations } from "#/i18n/translate";

export const NODE_CLONE_TEXTS = {
  "nodeOps.clone.loading": ["正在读取节点…", "Reading the node…"],
  "nodeOps.clone.noNodeId": ["还没有这个节点的 node id，不能复制。", "This node has no node id yet, so it cannot be copied."],
  "nodeOps.clone.isDaemon": [
    "守护进程本身不在这里复制。打开它托管的节点再复制。",
    "A daemon itself is not copied here. Open a node it hosts and copy that.",
  ],
  "nodeOps.clone.noDaemon": [
    "这个节点没有 Daemon 管。先交给 Daemon 管理，才能在同一台机器上复制。",
    "No Daemon manages this node. Hand it to a Daemon first to copy it on the same machine.",
  ],
  "nodeOps.clone.nameEmpty": ["请填写新名称。", "Enter a new name."],
  "nodeOps.clone.nameInvalid": [
    "名称只能用文字、字母、数字、_ 和 -，不能以 - 开头，最多 64 个字符。",
    "Names may use letters, digits, _ and -, may not start with -, and have at most 64 characters.",
  ],
  "nodeOps.clone.sameAsSource": ["新名称要和源节点不同。", "The new name must differ from the source node's."],
  "nodeOps.clone.nameTaken": ["这个名称已经有节点在用。", "A node already uses this name."],
  "nodeOps.clone.inflightCreate": ["已经有一条同名的创建请求在进行。", "A creation request with this name is already in progress."],
  "nodeOps.clone.workdirInvalid": [
    "工作目录方式无效。请选「新的空目录」或「共用源目录」。",
    "The work-directory choice is not valid. Choose \"New empty folder\" or \"Share the source folder\".",
  ],
  "nodeOps.clone.nodeNotFound": ["找不到要复制的节点。", "The node to copy was not found."],
  "nodeOps.clone.crossNetwork": ["源节点不在当前网络。", "The source node is not in the current network."],
  "nodeOps.clone.aliasMissing": ["源节点没有别名，不能作为复制来源。", "The source node has no alias, so it cannot be copied."],
  "nodeOps.clone.cannotCloneDaemon": ["不能复制 Daemon 自己。", "A Daemon cannot copy itself."],
  "nodeOps.clone.notDaemonChild": [
    "源节点不是这台 Daemon 托管的子节点，不能复制。",
    "The source node is not hosted by this Daemon, so it cannot be copied.",
  ],
  "nodeOps.clone.crossDaemon": [
    "不能跨 Daemon 复制。源节点不在你指定的这台 Daemon 上。",
    "Copying across Daemons is not possible. The source node is not on the Daemon you chose.",
  ],
  "nodeOps.clone.runtimeUnknown": [
    "还不知道源节点的运行时，不能决定会话怎么复制。",
    "The source node's runtime is not known yet, so how to copy the session cannot be decided.",
  ],
  "nodeOps.clone.daemonNotFound": ["找不到这台 Daemon。", "This Daemon was not found."],
  "nodeOps.clone.adminRequired": ["需要管理员才能复制节点。", "Copying a node needs an administrator."],
  "nodeOps.clone.secretAdminRequired": [
    "仅网络管理员可以复制节点密钥，请关闭「复制节点密钥」后再试。",
    "Only network administrators can copy node secrets; turn off \"Copy node secrets\" and try again.",
  ],
  "nodeOps.clone.authRequired": ["需要先登录。", "Sign in first."],
  "nodeOps.clone.networkRequired": ["缺少 network id。", "The network id is missing."],
  "nodeOps.clone.accessDenied": ["没有访问权限。", "No access."],
  "nodeOps.clone.permissionDenied": ["没有复制节点的权限。", "No permission to copy nodes."],
  "nodeOps.clone.demo": [
    "当前 Hub 还没有 clone_node。名称、会话和工作目录已按约定组好请求，这次没有创建节点。",
    "This Hub has no clone_node yet. The request was put together with the name, session and work directory; no node was created this time.",
  ],
  "nodeOps.clone.demoAck": ["演示：Hub 还没有 clone_node，没有创建节点。", "Demonstration: the Hub has no clone_node yet; no node was created."],
  "nodeOps.clone.unconfirmed": [
    "Hub 没有确认这条复制请求已经记下。节点没有创建。",
    "The Hub did not confirm that it recorded this copy request. No node was created.",
  ],
  "nodeOps.clone.submitted": [
    "已提交，等待 Daemon 创建。Hub 记下了「{name}」的请求，节点还没有注册。",
    "Submitted, waiting for the Daemon to create it. The Hub recorded the request for \"{name}\"; the node is not registered yet.",
  ],
  "nodeOps.clone.workdirNew": [
    "工作目录会是新的空目录。Daemon 创建之前，这个节点还不存在。",
    "The work directory will be a new empty folder. Until the Daemon creates it, this node does not exist.",
  ],
  "nodeOps.clone.workdirShared": [
    "工作目录会共用源节点的目录。Daemon 创建之前，这个节点还不存在。",
    "The work directory will be shared with the source node. Until the Daemon creates it, this node does not exist.",
  ],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(NODE_CLONE_TEXTS);
