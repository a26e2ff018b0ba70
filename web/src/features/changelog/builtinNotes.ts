// The release notes that ship with the interface: what the page shows with
// no release server in reach, and the versions the rollback row offers.
import type { ReleaseDates } from "./entry";

export const BUILTIN_NOTES = `What's new in 0.2.764:
## 新功能
- 设置页可以搜索，中文和英文的名称都能搜到
- 更新日志页：按版本查看、搜索，并能复制成三种排版
## 提速
- 启动时先显示本机保存的内容，再在后台刷新
## 修复
- 修复托盘菜单在切换账号后仍显示旧账号的问题

What's new in 0.2.763:
## 新功能
- 本机工作区可以一键启动本地 Hub
## 修复
- 修复网络断开后会话列表不再刷新的问题；重连后自动补齐消息

What's new in 0.2.762:
## 提速
- 长会话只渲染屏幕上可见的消息，滚动更流畅
## 说明
- 旧版本的本机数据会在首次启动时自动迁移`;

export const BUILTIN_DATES: ReleaseDates = {
  "0.2.764": "2026-12-28T10:00:00+08:00",
  "0.2.763": "2026-12-14T10:00:00+08:00",
  "0.2.762": "2026-11-30T10:00:00+08:00",
};
