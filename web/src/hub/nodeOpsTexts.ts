import { registerTranslations } from "#/i18n/translate";

export const NODE_OPS_TEXTS = {
  "nodeOps.emptyReply": ["Hub 返回空响应", "The Hub returned an empty reply"],
  "nodeOps.rulesBusy": ["节点还有一个规则文件请求没做完，请稍后再试", "The node is still working on a rules-file request; try again shortly"],
  "nodeOps.skillsMissing": ["当前 Hub 版本还没有技能查看工具,请先升级 Hub", "This Hub version has no skill viewing tool yet, please upgrade the Hub first"],
  "nodeOps.skillsBusy": ["节点还有一个技能请求没做完,请稍后再试", "The node is still working on a skill request, try again shortly"],
  "nodeOps.filesMissing": ["当前 Hub 版本还没有项目文件夹工具,请先升级 Hub", "This Hub version has no project folder tool yet, please upgrade the Hub first"],
  "nodeOps.filesBusy": ["节点还有一个项目文件夹请求没做完,请稍后再试", "The node is still working on a project folder request, try again shortly"],
  "nodeOps.logsMissing": ["Hub 版本过旧，升级后可查看日志", "The Hub version is too old; upgrade it to view logs"],
  "nodeOps.catalogMissing": ["当前 Hub 还不能读取 OpenCode V2 模型列表", "This Hub cannot read the OpenCode V2 model list yet"],
  "nodeOps.interruptMessage": ["停止当前回合（客户端控制消息）", "Stop the current turn (client control message)"],
  "nodeOps.interruptUnknown": [
    "无法确认当前 Hub 是否支持停止（tools/list 没读到）",
    "Could not confirm whether this Hub supports stopping (tools/list was not read)",
  ],
  "nodeOps.interruptUnsupported": ["当前 Hub 版本还不支持停止当前回合", "This Hub version cannot stop the current turn yet"],
  "nodeOps.lifecycleUnsupported": ["当前 Hub 不支持节点生命周期操作，请先升级 Hub", "This Hub does not support node lifecycle actions; please upgrade the Hub first"],
  "nodeOps.lifecycleIncompatible": ["当前 Hub 未返回兼容的节点生命周期响应", "This Hub did not return a compatible node lifecycle reply"],
  "nodeOps.configUnsupported": ["当前 Hub 不支持远程修改节点配置，请先升级 Hub", "This Hub does not support changing node settings remotely; please upgrade the Hub first"],
  "nodeOps.configIncompatible": ["当前 Hub 未返回兼容的节点配置响应", "This Hub did not return a compatible node settings reply"],
  "nodeOps.createUnsupported": [
    "当前 hub 不响应 create_node MCP 工具，需升级到 tessiva-server@0.9.0-preview.8 以上",
    "This hub does not answer the create_node MCP tool; upgrade to tessiva-server@0.9.0-preview.8 or later",
  ],
} as const satisfies Record<string, readonly [string, string]>;

registerTranslations(NODE_OPS_TEXTS);
