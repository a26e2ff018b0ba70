// Avatars: which addresses a user may set, PNG uploads and the pictures they
// are served back as.
#include "common/sha256.h"
#include "testing/routes_fixture.h"

#include <cstdint>

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Reply;
using testing::Routes;

std::string be32(uint32_t v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG signature and IHDR of the given sides, padded to `size` bytes; the
// Hub reads only the header.
std::string png(uint32_t width, uint32_t height, size_t size = 64) {
  std::string bytes("\x89PNG\r\n\x1a\n", 8);
  bytes += be32(13) + "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\0\0\0", 5);
  bytes += be32(0);  // CRC, not checked
  bytes.resize(std::max(size, bytes.size()), '\0');
  return bytes;
}

class Avatars : public Routes {
 protected:
  void SetUp() override {
    Routes::SetUp();
    alice_id_ = get("/api/auth/me", user_).value["user_id"];
  }
  Reply upload(const std::string& token, const std::string& content,
               const std::string& field = "file") {
    httplib::Client client("127.0.0.1", hub_->port());
    client.set_read_timeout(10, 0);
    httplib::MultipartFormDataItems items{{field, content, "avatar.png", "image/png"}};
    auto result = client.Post("/api/auth/me/avatar/upload", bearer(token), items);
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.body = result->body;
    reply.value = json::parse(reply.body, nullptr, false);
    reply.headers = result->headers;
    return reply;
  }
  std::string alice_id_;
};

TEST_F(Avatars, OnlyPoolPicturesOutsideAddressesAndOwnUploadsAreAccepted) {
  std::string uploaded = upload(user_, png(2, 2)).value["avatar_url"];
  std::string bobs = upload(other_user_, png(3, 3)).value["avatar_url"];
  struct Case {
    json url;
    bool accepted;
  };
  const Case cases[] = {
      {nullptr, true},
      {"/avatars/avatar-01.webp", true},
      {"/avatars/avatar-20.webp", true},
      {"/avatars/avatar-00.webp", false},
      {"/avatars/avatar-21.webp", false},
      {"/avatars/avatar-5.webp", false},
      {"/avatars/../secret.webp", false},
      {"https://images.example/a.png", true},
      {"HTTP://images.example/a.png", true},
      {"https://images.example/" + std::string(2048 - 23, 'a'), true},
      {"https://images.example/" + std::string(2049 - 23, 'a'), false},
      {"https://user:pass@images.example/a.png", false},
      {"https://user@images.example/a.png", false},
      {"https://images.example/a b.png", false},
      {"https:///a.png", false},
      {"ftp://images.example/a.png", false},
      {"javascript:alert(1)", false},
      {"preset:3", false},
      {"", false},
      {uploaded, true},
      {bobs, false},
      {"/api/users/" + alice_id_ + "/avatar/0000000000000000.png", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.dump());
    auto reply = put("/api/auth/me/avatar", user_, json{{"avatar_url", c.url}});
    if (c.accepted) {
      EXPECT_EQ(reply.value, (json{{"ok", true}, {"user_id", alice_id_}, {"avatar_url", c.url}}));
      EXPECT_EQ(get("/api/auth/me", user_).value["user"]["avatar_url"], c.url);
    } else {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.value["error"], "invalid avatar_url");
    }
  }
}

TEST_F(Avatars, AnUploadIsAPngOfSidesUpTo4096AndAtMost8MiB) {
  struct Case {
    const char* what;
    std::string content;
    bool accepted;
  };
  std::string jpeg("\xff\xd8\xff\xe0", 4);
  jpeg.resize(64, '\0');
  std::string wrong_chunk = png(10, 10);
  wrong_chunk.replace(12, 4, "IDAT");
  const Case cases[] = {
      {"one pixel", png(1, 1), true},
      {"the largest sides", png(4096, 4096), true},
      {"exactly 8 MiB", png(512, 341, 8u << 20), true},
      {"a side of 0", png(0, 10), false},
      {"a side over 4096", png(4097, 10), false},
      {"over 8 MiB", png(512, 341, (8u << 20) + 1), false},
      {"a JPEG", jpeg, false},
      {"a signature alone", std::string("\x89PNG\r\n\x1a\n", 8), false},
      {"no IHDR first", wrong_chunk, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reply = upload(user_, c.content);
    if (!c.accepted) {
      EXPECT_EQ(reply.status, 400);
      EXPECT_EQ(reply.value["error"], "invalid image");
      continue;
    }
    ASSERT_EQ(reply.status, 200) << reply.body;
    std::string version = ravo::sha256_hex(c.content).substr(0, 16);
    std::string path = "/api/users/" + alice_id_ + "/avatar/" + version + ".png";
    EXPECT_EQ(reply.value, (json{{"ok", true}, {"user_id", alice_id_}, {"avatar_url", path}}));
    EXPECT_EQ(get("/api/auth/me", user_).value["user"]["avatar_url"], path);
    // Any signed-in caller reads the picture back, byte for byte.
    auto picture = get(path, other_user_);
    EXPECT_EQ(picture.status, 200);
    EXPECT_EQ(picture.body, c.content);
    auto header = [&](const char* name) {
      auto found = picture.headers.find(name);
      return found == picture.headers.end() ? std::string() : found->second;
    };
    EXPECT_EQ(header("Content-Type"), "image/png");
    EXPECT_EQ(header("Cache-Control"), "private, max-age=31536000, immutable");
  }
  EXPECT_EQ(upload(user_, png(1, 1), "picture").status, 400);
  EXPECT_EQ(post("/api/auth/me/avatar/upload", user_, json::object()).status, 400);
  EXPECT_EQ(upload("", png(1, 1)).status, 401);
}

TEST_F(Avatars, PicturesNeedATokenAndAnExistingVersion) {
  std::string path = upload(user_, png(5, 5)).value["avatar_url"];
  EXPECT_EQ(get(path, "").status, 401);
  const std::string missing[] = {
      "/api/users/" + alice_id_ + "/avatar/ffffffffffffffff.png",
      "/api/users/someone-else/avatar/" + path.substr(path.rfind('/') + 1),
      "/api/users/" + alice_id_ + "/avatar/%2e%2e.png",
  };
  for (const auto& p : missing) {
    SCOPED_TRACE(p);
    auto reply = get(p, user_);
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.value["ok"], false);
  }
}

}  // namespace
}  // namespace tessiva
