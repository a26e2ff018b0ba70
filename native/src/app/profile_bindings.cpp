/*
 * Connects the commands for desktop profiles, their files and the voice credentials to the
 * functions in `profiles` that carry them out. Each binding reads its arguments from the payload,
 * makes one call and turns the result into an Answer with answer_of. They hold no state and decide
 * nothing about profiles themselves. The secret store comes from the AppHandle and is passed only
 * to the calls that take it. All share one signature, and parameters a binding has no use for are
 * left unnamed.
 */
#include "app/profile_bindings.h"

#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "app/invocation.h"
#include "profiles/profile_activation.h"
#include "profiles/profile_commands.h"
#include "profiles/profile_files.h"
#include "profiles/profile_removal.h"
#include "profiles/profile_update.h"
#include "profiles/storage_diagnostics.h"
#include "profiles/voice_credentials.h"

namespace ravo {

Answer bind_save_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row) {
  // The reader gets the command's row along with the payload, so reading isn't tied to one
  // command.
  ArgReader args(row, payload);
  // The session arrives as a string that holds JSON, not as a nested object, and is passed on
  // unparsed. The quoted name is the payload key, so renaming it breaks the callers.
  const std::string session_json = ARG(args.text("sessionJson"));
  return answer_of(profiles::save_desktop_profile(app.secrets, session_json));
}

Answer bind_list_desktop_profiles(AppHandle&, const Payload&, const CommandRow&) {
  return answer_of(profiles::list_desktop_profiles());
}

Answer bind_switch_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string profile_id = ARG(args.text("profileId"));
  return answer_of(profiles::switch_active_profile(app.secrets, profile_id));
}

Answer bind_load_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string profile_id = ARG(args.text("profileId"));
  return answer_of(profiles::load_desktop_profile(app.secrets, profile_id));
}

Answer bind_remove_desktop_profile(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string profile_id = ARG(args.text("profileId"));
  return answer_of(profiles::remove_desktop_profile(app.secrets, profile_id));
}

// Takes no secret store, unlike saving or switching: only the id, the server URL and the name go
// to the update.
Answer bind_update_desktop_profile(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  // Each argument is read in a statement of its own, which fixes the order as id, URL, name.
  // Nested in the call below they could be read in any order, since C++ leaves that open.
  const std::string profile_id = ARG(args.text("profileId"));
  const std::string server_url = ARG(args.text("serverUrl"));
  // Stays an optional all the way through, so the update can tell a name that wasn't given from
  // one that was. A default text here would lose that difference.
  const std::optional<std::string> display_name = ARG(args.optional_text("displayName"));
  return answer_of(profiles::update_desktop_profile(profile_id, server_url, display_name));
}

// Needs no id from the page: which profile is active is left to the call.
Answer bind_load_active_desktop_profile(AppHandle& app, const Payload&, const CommandRow&) {
  return answer_of(profiles::load_active_desktop_profile(app.secrets));
}

Answer bind_mark_desktop_profile_requires_reauth(AppHandle&, const Payload& payload,
                                                 const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string profile_id = ARG(args.text("profileId"));
  // One command serves both directions, as the flag's value is passed through whether it is true
  // or false.
  const bool required = ARG(args.flag("required"));
  return answer_of(profiles::mark_profile_requires_reauth(profile_id, required));
}

Answer bind_read_desktop_profile_file(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string profile_id = ARG(args.text("profileId"));
  // Handed on exactly as received and not joined to a directory here; the profile id travels
  // beside it as a separate argument.
  const std::string relative_path = ARG(args.text("relativePath"));
  return answer_of(profiles::read_desktop_profile_file(profile_id, relative_path));
}

Answer bind_write_desktop_profile_file(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  const std::string profile_id = ARG(args.text("profileId"));
  const std::string relative_path = ARG(args.text("relativePath"));
  // The file's content is a text argument like the path, so the whole of it is in memory before
  // the write begins.
  const std::string contents = ARG(args.text("contents"));
  return answer_of(profiles::write_desktop_profile_file(profile_id, relative_path, contents));
}

Answer bind_desktop_storage_diagnostics(AppHandle&, const Payload&, const CommandRow&) {
  return answer_of(profiles::desktop_storage_diagnostics());
}

Answer bind_save_voice_credentials(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  // Passed on as unparsed text, as with the session above.
  const std::string json = ARG(args.text("json"));
  return answer_of(profiles::save_voice_credentials(app.secrets, json));
}

Answer bind_load_voice_credentials(AppHandle& app, const Payload&, const CommandRow&) {
  return answer_of(profiles::load_voice_credentials(app.secrets));
}

// Takes no arguments, so the payload is ignored, whatever it holds.
Answer bind_clear_voice_credentials(AppHandle& app, const Payload&, const CommandRow&) {
  return answer_of(profiles::clear_voice_credentials(app.secrets));
}

}  // namespace ravo
