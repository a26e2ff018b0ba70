// The Hub's shared voice service of a network: its configuration (read by
// members, written by administrators), the credentials it hands to members,
// and the test route that sets what the snapshot reports. Kept in memory:
// the stand-in's voice state lives as long as the process, like a test run.
#include "api_token.h"
#include "common/base64.h"
#include "route_helpers.h"
#include "routes.h"

#include <map>
#include <mutex>

namespace tessiva {

namespace {

// The defaults describe a network that was never configured; handle_delete goes back to them.
// updated_at is in milliseconds, and 0 means never written, which the snapshot shows as null.
struct VoiceConfig {
  bool configured = false;
  bool enabled = false;
  std::string auth_mode = "api-key";
  std::string app_id;
  std::string access_token;
  std::string endpoint;
  std::string stream_endpoint;
  std::string stream_resource_id;
  int64_t updated_at = 0;
};

// What the test route sets beside the stored configuration.
struct VoiceWorld {
  bool voice_tasks = true;
  bool voice_realtime = false;
  bool vault_ready = true;
  // Unset, the snapshot derives it from the configuration. A value overrides that, and false also
  // makes handle_credentials refuse.
  std::optional<bool> can_use;
  // While this is not an object, the snapshot reports each channel as unavailable and
  // handle_models refuses them all.
  Json speech = nullptr;
  // What the recognition model hears in any recording.
  std::string transcript = "好的";
  int64_t models_calls = 0;
};

// One mutex guards both maps, keyed by network id. Handlers use operator[], so the first look at a
// network creates its default entries.
struct VoiceState {
  std::mutex mutex;
  std::map<std::string, VoiceConfig> configs;
  std::map<std::string, VoiceWorld> worlds;
};

// The state is built on the first call, which C++ makes thread-safe. The mutex is not recursive:
// code that holds it must not call voice_realtime_offered, which locks it again.
VoiceState& voice_state() {
  static VoiceState state;
  return state;
}

// A hub administrator may manage a network without a role in it. A failed hub lookup falls through
// to the network role, and a failed or empty role means no.
bool may_manage(HubContext& ctx, const Principal& who, const std::string& network) {
  auto hub = ctx.store.load()->hub_role(who.user_id);
  if (hub && *hub == "admin") return true;
  auto role = ctx.store.load()->member_role(network, who.user_id);
  return role && *role && (**role == "owner" || **role == "admin");
}

// The hint shown in place of the token: "abcd1234" gives "…1234", fewer than four bytes give a
// bare "…", and no token gives "".
std::string key_hint(const std::string& token) {
  if (token.size() < 4) return token.empty() ? "" : "…";
  return "…" + token.substr(token.size() - 4);
}

// Reads c and w by reference, so callers hold the voice mutex. The token appears only as its hint.
// enabled needs configured as well, and manage is worked out by the caller.
Json snapshot(const std::string& network, const VoiceConfig& c, const VoiceWorld& w, bool manage) {
  Json speech = w.speech.is_object() ? w.speech
                                     : Json{{"network_id", network},
                                            {"asr", {{"available", false}}},
                                            {"tts", {{"available", false}}},
                                            {"grok", {{"available", false}}}};
  return Json{{"ok", true},
              {"configured", c.configured},
              {"enabled", c.configured && c.enabled},
              {"can_use", w.can_use.value_or(c.configured && c.enabled)},
              {"can_manage", manage},
              {"vault_ready", w.vault_ready},
              {"updated_at", c.updated_at ? Json(c.updated_at) : Json(nullptr)},
              {"voice_tasks_v1", w.voice_tasks},
              {"voice_realtime_v1", w.voice_realtime},
              {"key_hint", key_hint(c.access_token)},
              {"provider", "doubao"},
              {"auth_mode", c.auth_mode},
              {"app_id", c.app_id},
              {"endpoint", c.endpoint},
              {"stream_endpoint", c.stream_endpoint},
              {"stream_resource_id", c.stream_resource_id},
              {"speech", speech}};
}

// The one network a voice request is about: ?network_id= (a foreign one is
// 403), else the caller's first network.
std::optional<std::string> voice_network(HubContext& ctx, const Principal& who,
                                         const std::optional<std::string>& wanted,
                                         httplib::Response& res) {
  auto networks = visible_networks(ctx, who, res);
  if (!networks) return std::nullopt;
  // An empty id counts as absent; handle_put relies on this when it passes "" for a missing field.
  if (wanted && !wanted->empty()) {
    if (!contains(*networks, *wanted)) {
      reply_error(res, 403, "forbidden");
      return std::nullopt;
    }
    return *wanted;
  }
  if (networks->empty()) {
    reply_error(res, 403, "forbidden");
    return std::nullopt;
  }
  return networks->front();
}

bool endpoint_ok(const std::string& url) {
  if (url.empty()) return true;
  if (has_control_characters(url) || url.find('@') != std::string::npos ||
      url.find('#') != std::string::npos) {
    return false;
  }
  return url.rfind("https://", 0) == 0 || url.rfind("http://127.0.0.1", 0) == 0 ||
         url.rfind("http://localhost", 0) == 0;
}

void handle_get(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = voice_network(ctx, *who, raw_query_value(req, "network_id"), res);
  if (!network) return;
  // Asked before the lock is taken, so the store lookups do not hold up other voice requests.
  bool manage = may_manage(ctx, *who, *network);
  std::lock_guard lock(voice_state().mutex);
  reply_json(
      res, 200,
      snapshot(*network, voice_state().configs[*network], voice_state().worlds[*network], manage));
}

void handle_put(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto wanted = optional_string_field(*body, "network_id");
  if (!wanted) return reply_error(res, 400, wanted.error());
  auto network = voice_network(ctx, *who, wanted->value_or(""), res);
  if (!network) return;
  if (!may_manage(ctx, *who, *network)) return reply_error(res, 403, "forbidden");
  auto enabled = optional_bool_field(*body, "enabled");
  if (!enabled) return reply_error(res, 400, enabled.error());
  // An unset entry means the field was absent and the stored value stays. An empty string is a
  // real value: sending "endpoint": "" clears the endpoint.
  std::map<std::string, std::optional<std::string>> text;
  for (const char* name : {"auth_mode", "app_id", "access_token", "endpoint", "stream_endpoint",
                           "stream_resource_id", "provider"}) {
    auto value = optional_string_field(*body, name);
    if (!value) return reply_error(res, 400, value.error());
    if (*value && has_control_characters(**value)) return reply_error(res, 400, "invalid_value");
    text[name] = *value;
  }
  // The provider is checked but not stored, since the snapshot reports a fixed one.
  if (text["provider"] && *text["provider"] != "doubao") {
    return reply_error(res, 400, "invalid_provider");
  }
  if (!endpoint_ok(text["endpoint"].value_or("")) ||
      !endpoint_ok(text["stream_endpoint"].value_or(""))) {
    return reply_error(res, 400, "invalid_endpoint");
  }
  // From here on the stored configuration is read, merged and written under one lock, so two
  // simultaneous writes cannot lose each other's fields.
  std::lock_guard lock(voice_state().mutex);
  if (!voice_state().worlds[*network].vault_ready) return reply_error(res, 409, "vault_not_ready");
  // The merge works on a copy. The refusals below return before it is stored, so a rejected
  // request changes nothing.
  VoiceConfig next = voice_state().configs[*network];
  std::string mode = text["auth_mode"].value_or(next.auth_mode);
  if (mode != "api-key" && mode != "app-token") return reply_error(res, 400, "invalid_auth_mode");
  next.auth_mode = mode;
  // Only app-token mode keeps an app_id. Switching to api-key drops it, so a later switch back has
  // to send it again.
  next.app_id = mode == "app-token" ? text["app_id"].value_or(next.app_id) : "";
  // An absent token keeps the stored one: the form never reads it back.
  if (text["access_token"] && !text["access_token"]->empty()) {
    next.access_token = *text["access_token"];
  }
  // The first write must bring a token; later ones may leave it out. "" cannot erase a stored
  // token, only DELETE does.
  if (next.access_token.empty()) return reply_error(res, 400, "access_token_required");
  next.endpoint = text["endpoint"].value_or(next.endpoint);
  next.stream_endpoint = text["stream_endpoint"].value_or(next.stream_endpoint);
  next.stream_resource_id = text["stream_resource_id"].value_or(next.stream_resource_id);
  // A first write without "enabled" leaves the voice configured but switched off, as the default
  // is false.
  next.enabled = enabled->value_or(next.enabled);
  next.configured = true;
  // Grows with each write, even within one millisecond or after the clock steps back: with 1000
  // stored and a clock at 1000, the result is 1001.
  next.updated_at = std::max(now_ms(), next.updated_at + 1);
  voice_state().configs[*network] = next;
  // manage is true because the caller passed may_manage above.
  reply_json(res, 200, snapshot(*network, next, voice_state().worlds[*network], true));
}

void handle_delete(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = voice_network(ctx, *who, raw_query_value(req, "network_id"), res);
  if (!network) return;
  if (!may_manage(ctx, *who, *network)) return reply_error(res, 403, "forbidden");
  std::lock_guard lock(voice_state().mutex);
  VoiceConfig cleared;
  // The time is carried over and raised, so a deletion shows as a newer state and not as null. The
  // test route's flags in worlds stay as they were.
  cleared.updated_at = std::max(now_ms(), voice_state().configs[*network].updated_at + 1);
  voice_state().configs[*network] = cleared;
  reply_json(res, 200, snapshot(*network, cleared, voice_state().worlds[*network], true));
}

void handle_credentials(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = voice_network(ctx, *who, raw_query_value(req, "network_id"), res);
  if (!network) return;
  std::lock_guard lock(voice_state().mutex);
  // Both references point into the shared maps, so the lock must last until the reply is built.
  const VoiceConfig& c = voice_state().configs[*network];
  const VoiceWorld& w = voice_state().worlds[*network];
  // Tested before can_use: a voice that is off answers 409 even to an account that would get 403.
  if (!c.configured || !c.enabled) return reply_error(res, 409, "voice_disabled");
  // Unset means yes here, so a member who is no administrator gets the credentials too. This reply
  // carries the whole token, where the snapshot has only its hint.
  if (!w.can_use.value_or(true)) return reply_error(res, 403, "forbidden");
  reply_json(res, 200,
             Json{{"ok", true},
                  {"credentials",
                   {{"access_token", c.access_token},
                    {"auth_mode", c.auth_mode},
                    {"app_id", c.app_id},
                    {"endpoint", c.endpoint},
                    {"stream_endpoint", c.stream_endpoint},
                    {"stream_resource_id", c.stream_resource_id}}},
                  {"updated_at", c.updated_at}});
}

// A quarter second of silence as MPEG-1 Layer III frames (128 kbit/s,
// 44.1 kHz): zero side information decodes to nothing, so a player
// accepts it and finishes at once.
std::string silent_mp3() {
  std::string frames;
  for (int i = 0; i < 10; ++i) {
    // At 128 kbit/s and 44.1 kHz a frame takes 144 * 128000 / 44100 = 417.96 bytes, so 417 without
    // padding. It holds 1152 samples; ten frames make 11520 samples, or about 0.26 seconds, in
    // 4170 bytes.
    std::string frame(417, '\0');
    // The four header bytes: sync with MPEG-1 Layer III and no CRC (ff fb), 128 kbit/s at 44.1 kHz
    // without padding (90), one channel (c4). The frame size above depends on the third byte, so
    // change them together.
    frame[0] = static_cast<char>(0xff);
    frame[1] = static_cast<char>(0xfb);
    frame[2] = static_cast<char>(0x90);
    frame[3] = static_cast<char>(0xc4);
    frames += frame;
  }
  return frames;
}

// The network's speech models behind its grants: recognition answers the
// test's transcript, read-aloud a silent MP3, and the realtime channel a
// short-lived secret. A request for a channel the account is not granted, or
// for another revision, is refused the way the Hub refuses it.
void handle_models(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto network = voice_network(ctx, *who, raw_query_value(req, "network_id"), res);
  if (!network) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  auto channel = string_field(*body, "channel");
  auto revision = string_field(*body, "revision");
  if (!channel || !revision) return reply_error(res, 400, "channel and revision required");
  std::lock_guard lock(voice_state().mutex);
  VoiceWorld& w = voice_state().worlds[*network];
  w.models_calls += 1;
  // A channel missing from speech becomes a null value, which the next test treats like one marked
  // unavailable. Nothing is granted by default.
  const Json grant = w.speech.is_object() && w.speech.contains(*channel) ? w.speech[*channel]
                                                                         : Json();
  if (!grant.is_object() || !grant.value("available", false))
    return reply_error(res, 403, "permission_denied");
  // The request must repeat the revision found in the grant. When the test route sets a new one,
  // callers with the old one get 409 until they read the snapshot again.
  if (grant.value("revision", std::string()) != *revision)
    return reply_error(res, 409, "voice_changed");
  Json reply{
      {"ok", true}, {"network_id", *network}, {"channel", *channel}, {"revision", *revision}};
  if (*channel == "asr") {
    // The audio only has to be a string. It is not decoded, so any recording gets the same
    // transcript.
    if (!body->contains("audio") || !(*body)["audio"].is_string())
      return reply_error(res, 400, "audio required");
    reply["text"] = w.transcript;
  } else if (*channel == "tts") {
    if (!body->contains("text") || !(*body)["text"].is_string())
      return reply_error(res, 400, "text required");
    reply["mime"] = "audio/mpeg";
    reply["audio"] = ravo::base64_encode(silent_mp3());
  } else if (*channel == "grok") {
    // 24 random bytes become 48 hex digits, high half first: 0xa7 gives "a7". With the prefix the
    // secret has 51 characters, and each request gets a new one.
    unsigned char bytes[24];
    if (!random_bytes(bytes, sizeof bytes)) return reply_error(res, 500, "no randomness");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string secret = "ek_";
    for (unsigned char b : bytes) {
      secret += kHex[b >> 4];
      secret += kHex[b & 15];
    }
    reply["client_secret"] = secret;
    // In seconds, unlike updated_at, and five minutes ahead: 1700000000999 ms becomes 1700000000 +
    // 300 = 1700000300.
    reply["expires_at"] = now_ms() / 1000 + 300;
  } else {
    // Reached only when the test route granted a channel of some other name; an ungranted one
    // already got the 403 above.
    return reply_error(res, 400, "unknown channel");
  }
  reply_json(res, 200, reply);
}

// Test-only: flags and grants of a network's snapshot, and optionally a
// stored configuration, set in one call.
void handle_standin(const httplib::Request& req, httplib::Response& res) {
  auto body = read_json_body(req, res);
  if (!body) return;
  auto network = string_field(*body, "network_id");
  if (!network) return reply_error(res, 400, network.error());
  std::lock_guard lock(voice_state().mutex);
  VoiceWorld& w = voice_state().worlds[*network];
  // Changes a flag only if the request has it as a boolean; otherwise the earlier value stays, so
  // a test can set one flag at a time.
  auto flag = [&](const char* name, bool& into) {
    if (body->contains(name) && (*body)[name].is_boolean()) into = (*body)[name].get<bool>();
  };
  flag("voice_tasks_v1", w.voice_tasks);
  flag("voice_realtime_v1", w.voice_realtime);
  flag("vault_ready", w.vault_ready);
  if (body->contains("can_use")) {
    const Json& v = (*body)["can_use"];
    // Any value that is not a boolean, such as null, removes the override, and the snapshot
    // follows the configuration again.
    w.can_use = v.is_boolean() ? std::optional(v.get<bool>()) : std::nullopt;
  }
  // Replaces the grants as a whole; nothing is merged. Sending null takes all channels away.
  if (body->contains("speech")) w.speech = (*body)["speech"];
  if (body->contains("transcript") && (*body)["transcript"].is_string())
    w.transcript = (*body)["transcript"].get<std::string>();
  if (body->contains("config") && (*body)["config"].is_object()) {
    const Json& cfg = (*body)["config"];
    // A missing or non-string field becomes the fallback, not the stored value as in handle_put.
    // The two stream fields are not set here and keep what they had.
    auto text = [&](const char* name, const char* fallback) {
      return cfg.contains(name) && cfg[name].is_string() ? cfg[name].get<std::string>()
                                                         : std::string(fallback);
    };
    VoiceConfig& c = voice_state().configs[*network];
    c.configured = true;
    // On unless "enabled" is the boolean false, the reverse of a first PUT, where a missing field
    // means off.
    c.enabled = !(cfg.contains("enabled") && cfg["enabled"].is_boolean()) ||
                cfg["enabled"].get<bool>();
    c.auth_mode = text("auth_mode", "api-key");
    c.app_id = text("app_id", "");
    c.access_token = text("access_token", "");
    c.endpoint = text("endpoint", "");
    // Kept growing as in handle_put, so a change made by the test is also seen as newer.
    c.updated_at = std::max(now_ms(), c.updated_at + 1);
  }
  reply_ok(res, Json{{"network_id", *network}});
}

}  // namespace

// Takes the voice mutex itself, so the caller must not hold it. An unknown network gets default
// entries and answers false.
bool voice_realtime_offered(const std::string& network) {
  std::lock_guard lock(voice_state().mutex);
  return voice_state().worlds[network].voice_realtime;
}

void add_voice_routes(httplib::Server& http, HubContext& ctx) {
  http.Get("/api/voice/config", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_get(ctx, req, res);
  });
  http.Put("/api/voice/config", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_put(ctx, req, res);
  });
  http.Delete("/api/voice/config", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_delete(ctx, req, res);
  });
  http.Get("/api/voice/credentials", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_credentials(ctx, req, res);
  });
  http.Post("/api/voice/models", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_models(ctx, req, res);
  });
  // The test route exists only when the test_api setting is on; the routes above are registered
  // either way.
  if (!ctx.settings.knobs.test_api) return;
  http.Post("/api/standin/voice",
            [](const httplib::Request& req, httplib::Response& res) { handle_standin(req, res); });
}

}  // namespace tessiva
