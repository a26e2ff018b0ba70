// What each refusal of an adoption or of a hosted start/stop means and what
// fixes it on the node's machine, in both languages. The codes are the
// daemon's; an unknown code falls back to the grouped texts in model.ts.
export const ADOPT_REFUSAL_COPY: Readonly<Record<string, { zh: string; en: string }>> = {
  copresence_adopt_v2: {
    zh: "共存节点需要新版托管协议，daemon 拒绝接管。请在该机器上把 daemon 与节点升级到支持 V2 共存的版本后重试。",
    en: "A co-presence node needs the newer hosting protocol, so the daemon refused. Upgrade the daemon and the node on that machine to a version with V2 co-presence, then try again.",
  },
  adopt_path_writable_by_others: {
    zh: "工作目录或节点配置对其他用户可写，daemon 出于安全拒绝接管。在该机器上对工作目录、.ravo、.ravo/nodes、节点目录和 config.json 执行 chmod go-w 后重试。",
    en: "The working directory or the node's configuration is writable by other users, so the daemon refused for safety. On that machine run chmod go-w on the working directory, .ravo, .ravo/nodes, the node directory and config.json, then try again.",
  },
  adopt_path_owner_mismatch: {
    zh: "工作目录或节点配置不属于运行 daemon 的用户，daemon 拒绝接管。请在该机器上把这些文件的所有者改为该用户后重试。",
    en: "The working directory or the node's configuration is not owned by the user running the daemon, so it refused. On that machine make that user their owner, then try again.",
  },
  adopt_path_not_regular: {
    zh: "节点配置不是普通文件（可能是链接或特殊文件），daemon 拒绝接管。请在该机器上换成普通的 config.json 后重试。",
    en: "The node's configuration is not a regular file (perhaps a link or a special file), so the daemon refused. On that machine replace it with a plain config.json, then try again.",
  },
  adopt_workdir_outside_roots: {
    zh: "工作目录不在 daemon 允许托管的目录范围内。请改填允许范围内的目录，或请管理员在该机器上把它加入允许托管的目录。",
    en: "The working directory is outside the directories the daemon may host. Enter a directory inside them, or ask an administrator to allow it on that machine.",
  },
  adopt_roots_not_configured: {
    zh: "该机器的 daemon 还没有配置允许托管的目录，拒绝接管。请管理员在该机器上配置允许托管的目录后重试。",
    en: "The daemon on that machine has no directories it may host yet, so it refused. Ask an administrator to configure them on that machine, then try again.",
  },
  adopt_workdir_not_absolute: {
    zh: "工作目录不是绝对路径，daemon 拒绝接管。请填写节点所在机器上的完整路径后重试。",
    en: "The working directory is not an absolute path, so the daemon refused. Enter the full path on the node's machine, then try again.",
  },
  adopt_alias_invalid: {
    zh: "节点名称不符合 daemon 的命名规则，拒绝接管。请在该机器上检查节点配置中的名称后重试。",
    en: "The node's name does not follow the daemon's naming rules, so it refused. Check the name in the node's configuration on that machine, then try again.",
  },
  adopt_alias_mismatch: {
    zh: "工作目录里的节点名称与要托管的节点不一致，daemon 拒绝接管。请确认填写的是这个节点自己的工作目录。",
    en: "The node name in that working directory is not this node's, so the daemon refused. Make sure the directory is this node's own working directory.",
  },
  adopt_config_invalid: {
    zh: "节点配置无法解析，daemon 拒绝接管。请在该机器上修复 config.json 后重试。",
    en: "The node's configuration cannot be read, so the daemon refused. Repair config.json on that machine, then try again.",
  },
  adopt_config_network_mismatch: {
    zh: "节点配置里的网络与当前网络不一致，daemon 拒绝接管。请在该机器上确认节点配置的网络后重试。",
    en: "The network in the node's configuration is not the current one, so the daemon refused. Check the node's network on that machine, then try again.",
  },
  adopt_network_mismatch: {
    zh: "daemon 与节点不在同一网络，拒绝接管。请在该机器上让 daemon 加入节点所在的网络后重试。",
    en: "The daemon and the node are not in the same network, so it refused. Have the daemon on that machine join the node's network, then try again.",
  },
  adopt_hub_missing: {
    zh: "节点配置里没有 Hub 地址，daemon 拒绝接管。请在该机器上补全节点配置后重试。",
    en: "The node's configuration names no Hub, so the daemon refused. Complete the configuration on that machine, then try again.",
  },
  adopt_hub_invalid: {
    zh: "节点配置里的 Hub 地址格式不对，daemon 拒绝接管。请在该机器上修正 Hub 地址后重试。",
    en: "The Hub address in the node's configuration is malformed, so the daemon refused. Correct it on that machine, then try again.",
  },
  adopt_hub_mismatch: {
    zh: "节点连接的 Hub 与 daemon 的不同，拒绝接管。请在该机器上让两者使用同一个 Hub 后重试。",
    en: "The node talks to a different Hub than the daemon, so it refused. Make both use the same Hub on that machine, then try again.",
  },
  adopt_identity_not_found: {
    zh: "daemon 在该机器上找不到这个节点的进程，拒绝接管。请确认节点正在该机器上运行后重试。",
    en: "The daemon cannot find this node's process on that machine, so it refused. Make sure the node runs there, then try again.",
  },
  adopt_identity_ambiguous: {
    zh: "该机器上有多个进程都像这个节点，daemon 无法确定，拒绝接管。请在该机器上停掉多余的进程后重试。",
    en: "Several processes on that machine look like this node and the daemon cannot tell them apart, so it refused. Stop the extra ones there, then try again.",
  },
  adopt_identity_changed: {
    zh: "检查期间节点进程换了身份，daemon 拒绝接管。请等节点稳定运行后重试。",
    en: "The node's process changed identity during the check, so the daemon refused. Wait until the node runs steadily, then try again.",
  },
  adopt_process_argv_mismatch: {
    zh: "节点进程的启动参数与配置不符，daemon 拒绝接管。请在该机器上按配置重新启动节点后重试。",
    en: "The node process's arguments do not match its configuration, so the daemon refused. Restart the node on that machine as configured, then try again.",
  },
  adopt_process_home_mismatch: {
    zh: "节点进程的家目录与 daemon 的不同，拒绝接管。请在该机器上用同一用户运行两者后重试。",
    en: "The node process has a different home directory than the daemon, so it refused. Run both as the same user on that machine, then try again.",
  },
  adopt_process_changed: {
    zh: "检查期间节点进程发生了变化，daemon 拒绝接管。请等节点稳定运行后重试。",
    en: "The node process changed during the check, so the daemon refused. Wait until the node runs steadily, then try again.",
  },
  adopt_tmux_socket_mismatch: {
    zh: "节点所在的 tmux socket 与配置不符，daemon 拒绝接管。请在该机器上按配置的 socket 重新启动节点后重试。",
    en: "The node's tmux socket is not the configured one, so the daemon refused. Restart the node on that machine with the configured socket, then try again.",
  },
  adopt_explicit_private_socket_required: {
    zh: "需要验证过的私有 tmux socket；默认 socket 不允许远程启动。请在该机器上用私有 socket 启动节点后重试。",
    en: "A verified private tmux socket is required; the default socket may not be started remotely. Start the node on that machine with a private socket, then try again.",
  },
  adopt_socket_unsafe: {
    zh: "tmux socket 的权限不安全，daemon 拒绝接管。请在该机器上收紧 socket 权限（仅所有者可访问）后重试。",
    en: "The tmux socket's permissions are unsafe, so the daemon refused. On that machine restrict the socket to its owner, then try again.",
  },
  adopt_socket_directory_unsafe: {
    zh: "tmux socket 所在目录的权限不安全，daemon 拒绝接管。请在该机器上收紧该目录权限后重试。",
    en: "The directory of the tmux socket has unsafe permissions, so the daemon refused. Restrict that directory on that machine, then try again.",
  },
  adopt_pane_unverified: {
    zh: "无法确认节点所在的 tmux 窗格，daemon 拒绝接管。请在该机器上检查节点的 tmux 会话后重试。",
    en: "The node's tmux pane could not be confirmed, so the daemon refused. Check the node's tmux session on that machine, then try again.",
  },
  adopt_pid_invalid: {
    zh: "节点记录的进程号无效，daemon 拒绝接管。请在该机器上重新启动节点后重试。",
    en: "The process id the node recorded is invalid, so the daemon refused. Restart the node on that machine, then try again.",
  },
  adopt_pid_changed: {
    zh: "检查期间节点的进程号变了，daemon 拒绝接管。请等节点稳定运行后重试。",
    en: "The node's process id changed during the check, so the daemon refused. Wait until the node runs steadily, then try again.",
  },
  adopt_pidfile_unsafe: {
    zh: "节点的 pid 文件权限不安全，daemon 拒绝接管。请在该机器上收紧该文件权限后重试。",
    en: "The node's pid file has unsafe permissions, so the daemon refused. Restrict that file on that machine, then try again.",
  },
  adopt_proc_unreadable: {
    zh: "daemon 读不到节点进程的信息，拒绝接管。请在该机器上确认 daemon 与节点由同一用户运行后重试。",
    en: "The daemon cannot read the node process's details, so it refused. Make sure both run as the same user on that machine, then try again.",
  },
  adopt_platform_unsupported: {
    zh: "该机器的系统暂不支持托管已在运行的节点。请改为在该机器上由 daemon 直接创建节点。",
    en: "That machine's system cannot host a node that is already running. Have the daemon there create the node instead.",
  },
  adopt_registry_unsafe: {
    zh: "daemon 的节点登记文件权限不安全，拒绝接管。请在该机器上收紧登记文件权限后重试。",
    en: "The daemon's node registry has unsafe permissions, so it refused. Restrict the registry on that machine, then try again.",
  },
  adopt_registry_invalid: {
    zh: "daemon 的节点登记文件无法解析，拒绝接管。请在该机器上检查或重建登记文件后重试。",
    en: "The daemon's node registry cannot be read, so it refused. Check or rebuild it on that machine, then try again.",
  },
  adopt_registry_entry_invalid: {
    zh: "该节点在 daemon 登记文件中的记录无效，拒绝接管。请在该机器上删掉这条记录后重试。",
    en: "This node's entry in the daemon's registry is invalid, so it refused. Remove that entry on that machine, then try again.",
  },
  adopt_registry_conflict: {
    zh: "daemon 登记文件里已有另一个节点使用同一名称或目录，拒绝接管。请在该机器上处理冲突的记录后重试。",
    en: "Another node in the daemon's registry uses the same name or directory, so it refused. Resolve the conflicting entry on that machine, then try again.",
  },
  adopt_config_env_invalid: {
    zh: "节点配置里的环境变量设置无效，daemon 拒绝接管。请在该机器上修正配置中的环境变量后重试。",
    en: "The environment settings in the node's configuration are invalid, so the daemon refused. Correct them on that machine, then try again.",
  },
  adopt_env_file_invalid: {
    zh: "节点的环境文件无法解析，daemon 拒绝接管。请在该机器上修正环境文件后重试。",
    en: "The node's environment file cannot be read, so the daemon refused. Correct it on that machine, then try again.",
  },
  adopt_env_file_unsafe: {
    zh: "节点的环境文件对其他用户可读写，daemon 出于安全拒绝接管。请在该机器上对该文件执行 chmod 600 后重试。",
    en: "The node's environment file is open to other users, so the daemon refused for safety. Run chmod 600 on it on that machine, then try again.",
  },
  adopt_request_mismatch: {
    zh: "daemon 收到的托管请求与节点不符，拒绝接管。请刷新状态后重新提交。",
    en: "The hosting request the daemon received does not match the node, so it refused. Refresh and submit again.",
  },
  adopt_ack_rejected: {
    zh: "节点没有确认交给 daemon 管理，接管未完成。请确认节点在线且为新版后重试。",
    en: "The node did not acknowledge the hand-over to the daemon, so hosting did not complete. Make sure the node is online and up to date, then try again.",
  },
  adopt_local_verification_failed: {
    zh: "daemon 在本机核验节点时失败，拒绝接管。请在该机器上查看 daemon 日志后重试。",
    en: "The daemon's local check of the node failed, so it refused. Look at the daemon's log on that machine, then try again.",
  },
  adopt_lifecycle_verification_failed: {
    zh: "daemon 无法核验节点的启动与停止方式，拒绝接管。请在该机器上查看 daemon 日志后重试。",
    en: "The daemon could not verify how the node starts and stops, so it refused. Look at the daemon's log on that machine, then try again.",
  },
  adopt_active_binding_required: {
    zh: "此操作需要有效的托管绑定。请重新启用托管后再试。",
    en: "This needs an active hosting binding. Enable hosting again, then retry.",
  },
  adopt_binding_unavailable: {
    zh: "托管绑定暂不可用。请在该机器上确认 daemon 在线后重新启用托管。",
    en: "The hosting binding is not available. Make sure the daemon on that machine is online, then enable hosting again.",
  },
  adopt_binding_revoked_during_start: {
    zh: "启动过程中托管绑定被撤销，启动已中止。请重新启用托管后再启动。",
    en: "The hosting binding was revoked while starting, so the start stopped. Enable hosting again, then start.",
  },
  adopt_start_evidence_missing: {
    zh: "缺少可靠的启动证据，daemon 拒绝启动。请在节点机器上检查节点的原启动方式。",
    en: "There is no reliable evidence of how the node was started, so the daemon refused. Check the node's original start on its machine.",
  },
  adopt_stop_evidence_missing: {
    zh: "缺少可靠的进程证据，daemon 拒绝停止。请在节点机器上检查节点进程。",
    en: "There is no reliable evidence of the node's process, so the daemon refused to stop it. Check the process on the node's machine.",
  },
  adopt_process_still_running: {
    zh: "节点进程仍在运行，操作未完成。请在该机器上确认进程已退出后重试。",
    en: "The node's process is still running, so the operation did not complete. Make sure it has exited on that machine, then try again.",
  },
  adopt_process_stop_timeout: {
    zh: "节点进程没有在限定时间内退出。请在该机器上检查进程后重试停止。",
    en: "The node's process did not exit in time. Check it on that machine, then stop again.",
  },
  adopt_process_tree_unstable: {
    zh: "节点的进程树仍在变化，daemon 拒绝操作。请等节点稳定后重试。",
    en: "The node's process tree is still changing, so the daemon refused. Wait until it settles, then try again.",
  },
  adopt_self_process_refused: {
    zh: "目标进程是 daemon 自己，拒绝操作。请确认选择的是节点而不是托管服务。",
    en: "The target process is the daemon itself, so it refused. Make sure you chose the node and not the hosting service.",
  },
  adopt_start_timeout: {
    zh: "节点没有在限定时间内启动。请在该机器上查看节点日志后重试。",
    en: "The node did not start in time. Look at the node's log on that machine, then try again.",
  },
  adopt_tmux_session_still_exists: {
    zh: "节点的 tmux 会话仍然存在，无法重新启动。请在该机器上结束该会话后重试。",
    en: "The node's tmux session still exists, so it cannot start again. End that session on that machine, then try again.",
  },
  adopt_stop_receipt_changed: {
    zh: "停止过程中节点的状态发生了变化，daemon 无法确认已停止。请刷新状态后再决定。",
    en: "The node changed while stopping, so the daemon cannot confirm it stopped. Refresh and decide again.",
  },
  adopt_codex_readopt_required: {
    zh: "Codex 节点升级后需要重新托管。请重新启用托管后再操作。",
    en: "The Codex node needs hosting again after its upgrade. Enable hosting again, then retry.",
  },
  adopted_node_delete_unsupported: {
    zh: "托管接管的节点暂不支持从这里删除。请先停止节点，再在该机器上移除它。",
    en: "A node taken over by hosting cannot be deleted from here. Stop it first, then remove it on its machine.",
  },
};
