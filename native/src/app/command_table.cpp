/*
 * Holds the constant table that ties a native command name to the arguments it reads, the form of
 * its answer and the binder that runs it. Argument lists come first, then two row builders that
 * fill the binder slot matching the run mode, then the table that joins them. A lookup hands back
 * a pointer into the table, and the caller passes that same row to its binder, which reads the
 * payload by it. Nothing is written after compilation, so lookups need no set-up and no lock.
 */
#include "app/command_table.h"

#include "app/command_bindings.h"
#include "app/hub_http_bindings.h"
#include "app/local_daemon_bindings.h"
#include "app/local_hub_bindings.h"
#include "app/local_ipc_bindings.h"
#include "app/node_fs_bindings.h"
#include "app/node_log_bindings.h"
#include "app/profile_bindings.h"
#include "app/record_readers.h"
#include "app/tray_bindings.h"
#include "hub_http/fetch_request_reader.h"

namespace ravo {

namespace {

using A = ArgType;
using F = AnswerForm;

// Entries are key, type, record name and check. The {} leaves the record name empty and an omitted
// check is nullptr, so total has neither, while items is put through check_tray_items.
constexpr ArgSpec kTrayUpdate[] = {{"total", A::kCount, {}},
                                   {"items", A::kRecord, "TrayItem", check_tray_items}};
constexpr ArgSpec kAlias[] = {{"alias", A::kText, {}}};
constexpr ArgSpec kChatNotification[] = {
    {"alias", A::kText, {}}, {"title", A::kText, {}}, {"body", A::kText, {}}};
constexpr ArgSpec kSaveDownload[] = {
    {"name", A::kText, {}}, {"bytesBase64", A::kText, {}}, {"targetPath", A::kOptionalText, {}}};
constexpr ArgSpec kSessionJson[] = {{"sessionJson", A::kText, {}}};
constexpr ArgSpec kProfileId[] = {{"profileId", A::kText, {}}};
constexpr ArgSpec kUpdateProfile[] = {{"profileId", A::kText, {}},
                                      {"serverUrl", A::kText, {}},
                                      {"displayName", A::kOptionalText, {}}};
constexpr ArgSpec kMarkReauth[] = {{"profileId", A::kText, {}}, {"required", A::kFlag, {}}};
constexpr ArgSpec kReadProfileFile[] = {{"profileId", A::kText, {}},
                                        {"relativePath", A::kText, {}}};
constexpr ArgSpec kWriteProfileFile[] = {
    {"profileId", A::kText, {}}, {"relativePath", A::kText, {}}, {"contents", A::kText, {}}};
constexpr ArgSpec kVoiceJson[] = {{"json", A::kText, {}}};
// Both start commands use this list, and both stop commands use kStreamId, so a change here alters
// network and user streams alike.
constexpr ArgSpec kStartStream[] = {{"streamId", A::kText, {}},
                                    {"serverUrl", A::kText, {}},
                                    {"token", A::kText, {}},
                                    {"networkId", A::kText, {}}};
constexpr ArgSpec kStreamId[] = {{"streamId", A::kText, {}}};
constexpr ArgSpec kPooledFetch[] = {
    {"request", A::kRecord, "HubFetchRequest", hub_http::check_hub_fetch_request}};
// The key is empty because the payload as a whole is the argument. The record slot still holds a
// name, but no check goes with it, unlike the JSON request above.
constexpr ArgSpec kPooledFetchBin[] = {{{}, A::kRawBytes, "PooledFetchFrame"}};
constexpr ArgSpec kConfirmation[] = {{"confirmation", A::kText, {}}};
// All four are optional, so a payload of {} satisfies the list. kInstallForHub repeats the first
// three keys without identityOnly.
constexpr ArgSpec kScanForHub[] = {{"serverUrl", A::kOptionalText, {}},
                                   {"token", A::kOptionalText, {}},
                                   {"networkId", A::kOptionalText, {}},
                                   {"identityOnly", A::kOptionalFlag, {}}};
constexpr ArgSpec kInstallForHub[] = {{"serverUrl", A::kOptionalText, {}},
                                      {"token", A::kOptionalText, {}},
                                      {"networkId", A::kOptionalText, {}}};
// From here to kReplyIndex the records have no check, so the table asks only that req is present;
// anything finer is left to the binder.
constexpr ArgSpec kReadNodeLog[] = {{"req", A::kRecord, "ReadNodeLogRequest"}};
constexpr ArgSpec kLocalIpc[] = {{"req", A::kRecord, "LocalIpcRequest"}};
constexpr ArgSpec kNodeResource[] = {{"req", A::kRecord, "LocalNodeResourceRequest"}};
constexpr ArgSpec kStageAttachment[] = {{"req", A::kRecord, "StageLocalAttachmentRequest"}};
constexpr ArgSpec kNodeFilePath[] = {{"req", A::kRecord, "LocalNodeFilePathRequest"}};
constexpr ArgSpec kReplyIndex[] = {{"req", A::kRecord, "ReadLocalReplyIndexRequest"}};

// For commands without arguments: a loop over the row's args runs zero times.
constexpr std::span<const ArgSpec> kNone{};

// Fills the row by position: the binder lands in sync and async stays nullptr, so code that calls
// row.sync directly must know the row is kSync. A row written without a binder gets the one that
// reads the arguments and then fails.
constexpr CommandRow sync_row(std::string_view name, std::span<const ArgSpec> args, AnswerForm form,
                              SyncBinder binder = bind_unavailable_sync) {
  return CommandRow{name, RunMode::kSync, args, form, binder, nullptr};
}

// The last two slots are the other way round here. Moving a command between modes means changing
// builder and binder together; the two binder types differ, so a mismatch does not compile.
constexpr CommandRow async_row(std::string_view name, std::span<const ArgSpec> args,
                               AnswerForm form, AsyncBinder binder = bind_unavailable_async) {
  return CommandRow{name, RunMode::kAsync, args, form, nullptr, binder};
}

// Rows hold views, not copies: names point at literals and args at the arrays above, which
// therefore need static storage. Names must stay unique, because a second row with the same name
// would never be found. The two stop rows share one binder, which sees which command was called
// only through the row.
constexpr CommandRow kCommands[] = {
    // Shell: tray, notifications, downloads.
    sync_row("tray_update", kTrayUpdate, F::kNull, bind_tray_update),
    sync_row("tray_panel_model", kNone, F::kValue, bind_tray_panel_model),
    sync_row("tray_open_chat", kAlias, F::kNull, bind_tray_open_chat),
    sync_row("tray_dismiss_all", kNone, F::kNull, bind_tray_dismiss_all),
    sync_row("tray_panel_hide", kNone, F::kNull, bind_tray_panel_hide),
    sync_row("show_chat_notification", kChatNotification, F::kValue, bind_show_chat_notification),
    sync_row("save_download", kSaveDownload, F::kText, bind_save_download),
    // Desktop profiles, per-profile files, voice credentials.
    sync_row("save_desktop_profile", kSessionJson, F::kText, bind_save_desktop_profile),
    sync_row("list_desktop_profiles", kNone, F::kText, bind_list_desktop_profiles),
    sync_row("switch_desktop_profile", kProfileId, F::kText, bind_switch_desktop_profile),
    sync_row("load_desktop_profile", kProfileId, F::kText, bind_load_desktop_profile),
    sync_row("remove_desktop_profile", kProfileId, F::kNull, bind_remove_desktop_profile),
    sync_row("update_desktop_profile", kUpdateProfile, F::kNull, bind_update_desktop_profile),
    sync_row("load_active_desktop_profile", kNone, F::kOptionalText,
             bind_load_active_desktop_profile),
    sync_row("mark_desktop_profile_requires_reauth", kMarkReauth, F::kNull,
             bind_mark_desktop_profile_requires_reauth),
    sync_row("read_desktop_profile_file", kReadProfileFile, F::kOptionalText,
             bind_read_desktop_profile_file),
    sync_row("write_desktop_profile_file", kWriteProfileFile, F::kNull,
             bind_write_desktop_profile_file),
    sync_row("desktop_storage_diagnostics", kNone, F::kText, bind_desktop_storage_diagnostics),
    sync_row("save_voice_credentials", kVoiceJson, F::kNull, bind_save_voice_credentials),
    sync_row("load_voice_credentials", kNone, F::kOptionalText, bind_load_voice_credentials),
    sync_row("clear_voice_credentials", kNone, F::kNull, bind_clear_voice_credentials),
    // Hub event streams and the pooled relay.
    sync_row("start_network_event_stream", kStartStream, F::kNull, bind_start_network_event_stream),
    sync_row("stop_network_event_stream", kStreamId, F::kNull, bind_stop_event_stream),
    sync_row("start_user_event_stream", kStartStream, F::kNull, bind_start_user_event_stream),
    sync_row("stop_user_event_stream", kStreamId, F::kNull, bind_stop_event_stream),
    async_row("pooled_fetch", kPooledFetch, F::kBytes, bind_pooled_fetch),
    async_row("pooled_fetch_bin", kPooledFetchBin, F::kBytes, bind_pooled_fetch_bin),
    // Local Hub.
    sync_row("start_local_hub", kNone, F::kText, bind_start_local_hub),
    sync_row("stop_local_hub", kNone, F::kNull, bind_stop_local_hub),
    sync_row("restart_local_hub", kNone, F::kText, bind_restart_local_hub),
    sync_row("local_hub_status", kNone, F::kText, bind_local_hub_status),
    async_row("open_local_hub_logs", kNone, F::kNull, bind_open_local_hub_logs),
    sync_row("backup_local_hub_data", kNone, F::kText, bind_backup_local_hub_data),
    sync_row("delete_local_hub_data", kConfirmation, F::kText, bind_delete_local_hub_data),
    // Local daemon.
    sync_row("local_daemon_scan", kNone, F::kText, bind_local_daemon_scan),
    async_row("local_daemon_install", kNone, F::kText, bind_local_daemon_install),
    async_row("local_daemon_scan_for_hub", kScanForHub, F::kText, bind_local_daemon_scan_for_hub),
    async_row("local_daemon_install_for_hub", kInstallForHub, F::kText,
              bind_local_daemon_install_for_hub),
    // Local nodes: logs, IPC, files.
    async_row("read_node_log", kReadNodeLog, F::kValue, bind_read_node_log),
    async_row("local_ipc_command", kLocalIpc, F::kValue, bind_local_ipc_command),
    async_row("read_local_node_resource", kNodeResource, F::kValue, bind_read_local_node_resource),
    async_row("stage_local_node_attachment", kStageAttachment, F::kValue,
              bind_stage_local_node_attachment),
    async_row("read_local_node_binary", kNodeFilePath, F::kValue, bind_read_local_node_binary),
    async_row("open_local_node_file", kNodeFilePath, F::kValue, bind_open_local_node_file),
    async_row("reveal_local_node_file", kNodeFilePath, F::kValue, bind_reveal_local_node_file),
    async_row("read_local_node_reply_attachments", kReplyIndex, F::kValue,
              bind_read_local_node_reply_attachments),
};

}  // namespace

// The span covers the static array itself, so it and pointers to its rows stay valid for the whole
// run.
std::span<const CommandRow> command_table() { return kCommands; }

// Scans in table order. An empty or unknown name passes every row and gives nullptr, which callers
// must test before using the row.
const CommandRow* find_command(std::string_view name) {
  for (const CommandRow& row : kCommands) {
    // Length and bytes must both agree: pooled_fetch does not match pooled_fetch_bin, and
    // Tray_Update does not find tray_update.
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace ravo
