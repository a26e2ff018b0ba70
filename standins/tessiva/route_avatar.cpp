// A user's avatar: a picture of the interface's pool, an outside image
// address, or an uploaded PNG served back by its content version.
#include "common/sha256.h"
#include "route_helpers.h"
#include "routes.h"

#include <cctype>
#include <cstdint>

namespace tessiva {

namespace {

// The shift gives 8 × 1,048,576 = 8,388,608 bytes, and an upload of exactly that size still
// passes.
constexpr size_t kMaxAvatarBytes = 8u << 20;
constexpr uint32_t kMaxAvatarSide = 4096;

// Neither a slash nor a dot gets through, so an accepted text stays one path segment and cannot
// contain the ".png" ending. The cast is needed because `isalnum` is undefined for negative `char`
// values.
bool is_id_text(std::string_view text) {
  if (text.empty() || text.size() > 128) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  }
  return true;
}

// `own_upload_version` and `handle_picture` take this shape apart again, so the three must change
// together. User u1 with version 0a1b gives "/api/users/u1/avatar/0a1b.png".
std::string uploaded_path(std::string_view user_id, std::string_view version) {
  return "/api/users/" + std::string(user_id) + "/avatar/" + std::string(version) + ".png";
}

bool is_pool_picture(std::string_view url) {
  constexpr std::string_view kPrefix = "/avatars/avatar-";
  constexpr std::string_view kSuffix = ".webp";
  // The exact length, 16 + 2 + 5 = 23 characters, puts both digit positions read below inside the
  // text.
  if (url.size() != kPrefix.size() + 2 + kSuffix.size() || !url.starts_with(kPrefix) ||
      !url.ends_with(kSuffix)) {
    return false;
  }
  char tens = url[kPrefix.size()];
  char ones = url[kPrefix.size() + 1];
  if (!std::isdigit(static_cast<unsigned char>(tens)) ||
      !std::isdigit(static_cast<unsigned char>(ones))) {
    return false;
  }
  // "07" gives 7 and passes; "00" and "21" are refused, and a lone "7" has already failed the
  // length test.
  int number = (tens - '0') * 10 + (ones - '0');
  return number >= 1 && number <= 20;
}

// http(s), a host, no blanks or control characters, no user name or
// password in the authority, at most 2048 bytes.
bool is_outside_image_address(std::string_view url) {
  if (url.size() > 2048) return false;
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7f) return false;
  }
  std::string lower(url.substr(0, 8));
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t scheme = lower.starts_with("https://") ? 8 : lower.starts_with("http://") ? 7 : 0;
  if (scheme == 0) return false;
  std::string_view rest = url.substr(scheme);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string_view::npos) return false;
  return authority.front() != ':';
}

// The version of an uploaded path of `user_id`, or none.
std::optional<std::string> own_upload_version(std::string_view url, std::string_view user_id) {
  std::string prefix = "/api/users/" + std::string(user_id) + "/avatar/";
  if (!url.starts_with(prefix) || !url.ends_with(".png")) return std::nullopt;
  // The prefix ends in a slash, which ".png" does not contain, so the two cannot overlap and the
  // subtraction cannot wrap. A bare ".png" leaves an empty version, which `is_id_text` refuses.
  std::string_view version = url.substr(prefix.size(), url.size() - prefix.size() - 4);
  if (!is_id_text(version)) return std::nullopt;
  return std::string(version);
}

uint32_t big_endian_32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  // Without the cast a byte from 0x80 up could be sign-extended and spoil the higher bits. Bytes
  // 00 00 01 00 give 256; the caller must ensure that four bytes exist at `at`.
  for (size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A PNG signature followed by an IHDR chunk of sides 1 to 4096.
bool is_acceptable_png(std::string_view bytes) {
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // 33 bytes are the signature (8) and a whole IHDR chunk: length 4, type 4, data 13, checksum 4.
  // The reads below, which end at byte 23, rely on it.
  if (bytes.size() < 33 || bytes.size() > kMaxAvatarBytes || !bytes.starts_with(kSignature)) {
    return false;
  }
  if (big_endian_32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR") return false;
  uint32_t width = big_endian_32(bytes, 16);
  uint32_t height = big_endian_32(bytes, 20);
  return width >= 1 && width <= kMaxAvatarSide && height >= 1 && height <= kMaxAvatarSide;
}

void handle_set(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  // An absent field is an error, while an explicit null passes this test; an empty value is stored
  // as no picture and answered as null.
  if (!body->contains("avatar_url")) return reply_error(res, 400, "missing field `avatar_url`");
  auto avatar = optional_string_field(*body, "avatar_url");
  if (!avatar) return reply_error(res, 400, avatar.error());
  HubStore& store = *ctx.store.load();
  if (*avatar) {
    const std::string& url = **avatar;
    bool accepted = is_pool_picture(url) || is_outside_image_address(url);
    if (!accepted) {
      // The caller's own id goes into the expected prefix, so another user's upload path is
      // refused. The store is asked last, and the version must have a picture there.
      if (auto version = own_upload_version(url, who->user_id)) {
        auto png = store.avatar_png(who->user_id, *version);
        if (!png) return reply_internal(res, png.error());
        accepted = png->has_value();
      }
    }
    if (!accepted) return reply_error(res, 400, "invalid avatar_url");
  }
  auto stored = store.set_avatar_url(who->user_id, *avatar);
  if (!stored) return reply_internal(res, stored.error());
  reply_ok(res, Json{{"user_id", who->user_id},
                     {"avatar_url", *avatar ? Json(**avatar) : Json(nullptr)}});
}

void handle_upload(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  if (!req.is_multipart_form_data() || !req.has_file("file")) {
    return reply_error(res, 400, "invalid image");
  }
  httplib::MultipartFormData file = req.get_file_value("file");
  if (!is_acceptable_png(file.content)) return reply_error(res, 400, "invalid image");
  // The version comes from the content, so equal bytes give the same address and changed bytes a
  // new one. The caching in `handle_picture` depends on this.
  std::string version = ravo::sha256_hex(file.content).substr(0, 16);
  auto stored = ctx.store.load()->put_avatar_png(who->user_id, version, file.content);
  if (!stored) return reply_internal(res, stored.error());
  // The upload only stores the picture; it becomes the avatar when the client sends this address
  // to `handle_set`.
  reply_ok(res,
           Json{{"user_id", who->user_id}, {"avatar_url", uploaded_path(who->user_id, version)}});
}

void handle_picture(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate(ctx, req, res);
  if (!who) return;
  auto segments = raw_segments_after(req, "/api/users/");
  // {uid}, "avatar", "{ver}.png"
  bool shaped = segments.size() == 3 && is_id_text(segments[0]) && segments[1] == "avatar" &&
                segments[2].ends_with(".png") &&
                is_id_text(std::string_view(segments[2]).substr(0, segments[2].size() - 4));
  if (!shaped) return reply_error(res, 404, "avatar not found");
  std::string version = segments[2].substr(0, segments[2].size() - 4);
  auto png = ctx.store.load()->avatar_png(segments[0], version);
  if (!png) return reply_internal(res, png.error());
  if (!*png) return reply_error(res, 404, "avatar not found");
  res.status = 200;
  // One year in seconds. A version's bytes do not change, so a browser need not ask again, and
  // "private" keeps the picture out of shared caches.
  res.set_header("Cache-Control", "private, max-age=31536000, immutable");
  res.set_content(**png, "image/png");
}

}  // namespace

// The handlers hold `ctx` by reference, so it must outlive the server.
void add_avatar_routes(httplib::Server& http, HubContext& ctx) {
  http.Put("/api/auth/me/avatar", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_set(ctx, req, res);
  });
  http.Post("/api/auth/me/avatar/upload",
            [&ctx](const httplib::Request& req, httplib::Response& res) {
              handle_upload(ctx, req, res);
            });
  http.Get(R"(/api/users/[^/]+/avatar/[^/]+\.png)",
           [&ctx](const httplib::Request& req, httplib::Response& res) {
             handle_picture(ctx, req, res);
           });
}

}  // namespace tessiva
