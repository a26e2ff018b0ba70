// The program's native commands with the argument keys each one reads, and the
// framework commands a window may be granted. Generated from the command table
// (native/src/app/command_table.cpp) and the permission table by
// native/tools/command_table_dump: do not edit; run `ninja -C build web_commands`
// to regenerate.

type NoArgs = Record<string, never>;

export interface NativeCommandArgs {
  tray_update: { total: number; items: unknown /* TrayItem */ };
  tray_panel_model: NoArgs;
  tray_open_chat: { alias: string };
  tray_dismiss_all: NoArgs;
  tray_panel_hide: NoArgs;
  show_chat_notification: { alias: string; title: string; body: string };
  save_download: { name: string; bytesBase64: string; targetPath?: string | null };
  save_desktop_profile: { sessionJson: string };
  list_desktop_profiles: NoArgs;
  switch_desktop_profile: { profileId: string };
  load_desktop_profile: { profileId: string };
  remove_desktop_profile: { profileId: string };
  update_desktop_profile: { profileId: string; serverUrl: string; displayName?: string | null };
  load_active_desktop_profile: NoArgs;
  mark_desktop_profile_requires_reauth: { profileId: string; required: boolean };
  read_desktop_profile_file: { profileId: string; relativePath: string };
  write_desktop_profile_file: { profileId: string; relativePath: string; contents: string };
  desktop_storage_diagnostics: NoArgs;
  save_voice_credentials: { json: string };
  load_voice_credentials: NoArgs;
  clear_voice_credentials: NoArgs;
  start_network_event_stream: { streamId: string; serverUrl: string; token: string; networkId: string };
  stop_network_event_stream: { streamId: string };
  start_user_event_stream: { streamId: string; serverUrl: string; token: string; networkId: string };
  stop_user_event_stream: { streamId: string };
  pooled_fetch: { request: unknown /* HubFetchRequest */ };
  pooled_fetch_bin: Uint8Array;
  start_local_hub: NoArgs;
  stop_local_hub: NoArgs;
  restart_local_hub: NoArgs;
  local_hub_status: NoArgs;
  open_local_hub_logs: NoArgs;
  backup_local_hub_data: NoArgs;
  delete_local_hub_data: { confirmation: string };
  local_daemon_scan: NoArgs;
  local_daemon_install: NoArgs;
  local_daemon_scan_for_hub: { serverUrl?: string | null; token?: string | null; networkId?: string | null; identityOnly?: boolean | null };
  local_daemon_install_for_hub: { serverUrl?: string | null; token?: string | null; networkId?: string | null };
  read_node_log: { req: unknown /* ReadNodeLogRequest */ };
  local_ipc_command: { req: unknown /* LocalIpcRequest */ };
  read_local_node_resource: { req: unknown /* LocalNodeResourceRequest */ };
  stage_local_node_attachment: { req: unknown /* StageLocalAttachmentRequest */ };
  read_local_node_binary: { req: unknown /* LocalNodeFilePathRequest */ };
  open_local_node_file: { req: unknown /* LocalNodeFilePathRequest */ };
  reveal_local_node_file: { req: unknown /* LocalNodeFilePathRequest */ };
  read_local_node_reply_attachments: { req: unknown /* ReadLocalReplyIndexRequest */ };
}

export type NativeCommandName = keyof NativeCommandArgs;

export type FrameworkCommandName =
  | "plugin:app|bundle_type"
  | "plugin:app|framework_version"
  | "plugin:app|identifier"
  | "plugin:app|name"
  | "plugin:app|register_listener"
  | "plugin:app|remove_listener"
  | "plugin:app|supports_multiple_windows"
  | "plugin:app|version"
  | "plugin:clipboard-manager|write_image"
  | "plugin:dialog|open"
  | "plugin:dialog|save"
  | "plugin:event|emit"
  | "plugin:event|emit_to"
  | "plugin:event|listen"
  | "plugin:event|unlisten"
  | "plugin:http|fetch"
  | "plugin:http|fetch_cancel"
  | "plugin:http|fetch_cancel_body"
  | "plugin:http|fetch_read_body"
  | "plugin:http|fetch_send"
  | "plugin:image|from_bytes"
  | "plugin:image|from_path"
  | "plugin:image|new"
  | "plugin:image|rgba"
  | "plugin:image|size"
  | "plugin:menu|append"
  | "plugin:menu|create_default"
  | "plugin:menu|get"
  | "plugin:menu|insert"
  | "plugin:menu|is_checked"
  | "plugin:menu|is_enabled"
  | "plugin:menu|items"
  | "plugin:menu|new"
  | "plugin:menu|popup"
  | "plugin:menu|prepend"
  | "plugin:menu|remove"
  | "plugin:menu|remove_at"
  | "plugin:menu|set_accelerator"
  | "plugin:menu|set_as_app_menu"
  | "plugin:menu|set_as_help_menu_for_nsapp"
  | "plugin:menu|set_as_window_menu"
  | "plugin:menu|set_as_windows_menu_for_nsapp"
  | "plugin:menu|set_checked"
  | "plugin:menu|set_enabled"
  | "plugin:menu|set_icon"
  | "plugin:menu|set_text"
  | "plugin:menu|text"
  | "plugin:notification|batch"
  | "plugin:notification|cancel"
  | "plugin:notification|check_permissions"
  | "plugin:notification|create_channel"
  | "plugin:notification|delete_channel"
  | "plugin:notification|get_active"
  | "plugin:notification|get_pending"
  | "plugin:notification|is_permission_granted"
  | "plugin:notification|list_channels"
  | "plugin:notification|notify"
  | "plugin:notification|permission_state"
  | "plugin:notification|register_action_types"
  | "plugin:notification|register_listener"
  | "plugin:notification|remove_active"
  | "plugin:notification|request_permission"
  | "plugin:notification|show"
  | "plugin:opener|open_url"
  | "plugin:opener|reveal_item_in_dir"
  | "plugin:path|basename"
  | "plugin:path|dirname"
  | "plugin:path|extname"
  | "plugin:path|is_absolute"
  | "plugin:path|join"
  | "plugin:path|normalize"
  | "plugin:path|resolve"
  | "plugin:path|resolve_directory"
  | "plugin:process|restart"
  | "plugin:resources|close"
  | "plugin:tray|get_by_id"
  | "plugin:tray|new"
  | "plugin:tray|remove_by_id"
  | "plugin:tray|set_icon"
  | "plugin:tray|set_icon_as_template"
  | "plugin:tray|set_icon_with_as_template"
  | "plugin:tray|set_menu"
  | "plugin:tray|set_show_menu_on_left_click"
  | "plugin:tray|set_temp_dir_path"
  | "plugin:tray|set_title"
  | "plugin:tray|set_tooltip"
  | "plugin:tray|set_visible"
  | "plugin:updater|check"
  | "plugin:updater|download"
  | "plugin:updater|download_and_install"
  | "plugin:updater|install"
  | "plugin:webview|create_webview_window"
  | "plugin:webview|get_all_webviews"
  | "plugin:webview|internal_toggle_devtools"
  | "plugin:webview|set_webview_zoom"
  | "plugin:webview|webview_position"
  | "plugin:webview|webview_size"
  | "plugin:window|activity_name"
  | "plugin:window|available_monitors"
  | "plugin:window|close"
  | "plugin:window|current_monitor"
  | "plugin:window|cursor_position"
  | "plugin:window|get_all_windows"
  | "plugin:window|hide"
  | "plugin:window|inner_position"
  | "plugin:window|inner_size"
  | "plugin:window|internal_toggle_maximize"
  | "plugin:window|is_always_on_top"
  | "plugin:window|is_closable"
  | "plugin:window|is_decorated"
  | "plugin:window|is_enabled"
  | "plugin:window|is_focused"
  | "plugin:window|is_fullscreen"
  | "plugin:window|is_maximizable"
  | "plugin:window|is_maximized"
  | "plugin:window|is_minimizable"
  | "plugin:window|is_minimized"
  | "plugin:window|is_resizable"
  | "plugin:window|is_visible"
  | "plugin:window|minimize"
  | "plugin:window|monitor_from_point"
  | "plugin:window|outer_position"
  | "plugin:window|outer_size"
  | "plugin:window|primary_monitor"
  | "plugin:window|scale_factor"
  | "plugin:window|scene_identifier"
  | "plugin:window|set_always_on_top"
  | "plugin:window|set_background_color"
  | "plugin:window|set_decorations"
  | "plugin:window|set_focus"
  | "plugin:window|set_position"
  | "plugin:window|set_size"
  | "plugin:window|set_theme"
  | "plugin:window|set_title"
  | "plugin:window|show"
  | "plugin:window|start_dragging"
  | "plugin:window|theme"
  | "plugin:window|title"
  | "plugin:window|toggle_maximize"
  | "plugin:window|unminimize";
