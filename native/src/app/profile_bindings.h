// Binders of the desktop-profile, per-profile file, storage diagnostics and
// voice credential commands. Each reads its arguments in the row's order
// and runs its body on the main thread with the application's secret store.
// No argument or answer of these commands is ever logged: they carry tokens
// and credentials.
#pragma once

#include "app/command_table.h"

namespace ravo {

Answer bind_save_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_list_desktop_profiles(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_switch_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_load_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_remove_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_update_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_load_active_desktop_profile(AppHandle& app, const Payload& payload,
                                        const CommandRow& row);
Answer bind_mark_desktop_profile_requires_reauth(AppHandle& app, const Payload& payload,
                                                 const CommandRow& row);
Answer bind_read_desktop_profile_file(AppHandle& app, const Payload& payload,
                                      const CommandRow& row);
Answer bind_write_desktop_profile_file(AppHandle& app, const Payload& payload,
                                       const CommandRow& row);
Answer bind_desktop_storage_diagnostics(AppHandle& app, const Payload& payload,
                                        const CommandRow& row);
Answer bind_save_voice_credentials(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_load_voice_credentials(AppHandle& app, const Payload& payload, const CommandRow& row);
Answer bind_clear_voice_credentials(AppHandle& app, const Payload& payload, const CommandRow& row);

}  // namespace ravo
