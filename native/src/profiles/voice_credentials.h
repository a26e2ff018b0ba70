// The interface's speech-recognition credentials: one opaque text in the
// keychain account "voice-asr-v1". No registry lock: these touch only the
// keychain. The text is a credential; never log it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/api/secret_store.h"

namespace ravo::profiles {

// 1 to 8192 bytes, else "voice credentials payload size out of range";
// overwrites a stored value.
Result<void> save_voice_credentials(platform::SecretStore& secrets, std::string_view json);

// The stored text, or null when there is none.
Result<std::optional<std::string>> load_voice_credentials(platform::SecretStore& secrets);

// Deletes the item; nothing stored is success too.
Result<void> clear_voice_credentials(platform::SecretStore& secrets);

}  // namespace ravo::profiles
