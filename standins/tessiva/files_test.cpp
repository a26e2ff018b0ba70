// The Hub's own file store: what a member gets back, what others are told,
// and the limit of one upload.
#include "testing/routes_fixture.h"

#include <sys/stat.h>

namespace tessiva {
namespace {

using nlohmann::json;
using testing::Routes;

class Files : public Routes {
 protected:
  // Sends one multipart field named "file", with the network in the query string. The raw result
  // is returned so that a test can look at refusals as well as successes.
  httplib::Result upload(const std::string& token, const std::string& name,
                         const std::string& bytes, const std::string& mime) {
    httplib::Client client("127.0.0.1", hub_->port());
    client.set_read_timeout(20, 0);
    httplib::MultipartFormDataItems items{{"file", bytes, name, mime}};
    return client.Post(("/api/files?network_id=" + network_).c_str(), bearer(token), items);
  }
  // Anything but exactly "HEAD" is sent as a GET. Unlike the parsed `value` that get() offers,
  // this result keeps the raw bytes and headers.
  httplib::Result fetch(const std::string& method, const std::string& path,
                        const std::string& token) {
    httplib::Client client("127.0.0.1", hub_->port());
    return method == "HEAD" ? client.Head(path.c_str(), bearer(token))
                            : client.Get(path.c_str(), bearer(token));
  }
};

TEST_F(Files, AMemberGetsTheBytesBackUnderTheirNameAndOthersAreToldNothingIsThere) {
  // The length is spelled out because the body holds a NUL: 8 bytes, the NUL and 4 more make 13.
  // Built from the bare literal, the string would end after 8.
  auto sent = upload(user_, "季度 报告.pdf", std::string("%PDF-1.4\0body", 13), "application/pdf");
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  auto reply = json::parse(sent->body);
  std::string id = reply["file_id"];
  EXPECT_EQ(reply["url"], "/api/files/" + id);
  EXPECT_EQ(reply["path"], "uploads/" + id);
  EXPECT_EQ(reply["size"], 13);

  auto got = fetch("GET", "/api/files/" + id, user_);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, std::string("%PDF-1.4\0body", 13));
  EXPECT_EQ(got->get_header_value("Content-Type"), "application/pdf");
  // This client percent-decodes header values as it reads them, so the
  // encoded form shows decoded here; the ASCII fallback is one "_" a character.
  EXPECT_EQ(got->get_header_value("Content-Disposition"),
            "attachment; filename=\"__ __.pdf\"; filename*=UTF-8''季度 报告.pdf");
  EXPECT_EQ(got->get_header_value("Cache-Control"), "private, no-store");

  // HEAD has to announce the same 13 bytes as GET while sending none of them.
  auto head = fetch("HEAD", "/api/files/" + id, user_);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->get_header_value("Content-Length"), "13");
  EXPECT_TRUE(head->body.empty());

  auto meta = get("/api/files/" + id + "/direct", user_);
  EXPECT_EQ(
      meta.value,
      (json{{"ok", true}, {"name", "季度 报告.pdf"}, {"mime", "application/pdf"}, {"size", 13}}));

  // A user outside the network gets 404, the answer for a missing file, and so does not learn that
  // the id exists. A request without a token is stopped earlier with 401.
  EXPECT_EQ(fetch("GET", "/api/files/" + id, other_user_)->status, 404);
  EXPECT_EQ(get("/api/files/" + id + "/direct", other_user_).status, 404);
  EXPECT_EQ(fetch("GET", "/api/files/" + id, "")->status, 401);

  // The file is stored under its id, not the uploaded name. The mask strips the file type bits,
  // leaving read and write for the owner alone.
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "uploads" / id).string().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Files, AFileAboveTwelveMebibytesIsRefusedWithTheLimit) {
  auto filled = [](size_t size, char c) {
    std::string bytes;
    bytes.resize(size, c);
    return bytes;
  };
  // 12 * 1024 * 1024 bytes of file content. The server's own payload limit is higher, so one byte
  // more still reaches the route, which can then answer with `limit_bytes` rather than the general
  // 413 text.
  constexpr size_t kLimit = 12582912;
  auto at_limit = upload(user_, "a.bin", filled(kLimit, 'a'), "application/octet-stream");
  ASSERT_TRUE(at_limit);
  EXPECT_EQ(at_limit->status, 200);
  auto over = upload(user_, "b.bin", filled(kLimit + 1, 'b'), "application/octet-stream");
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 413);
  EXPECT_EQ(json::parse(over->body),
            (json{{"ok", false}, {"error", "payload_too_large"}, {"limit_bytes", 12582912}}));
  // Uploading into a network the user does not belong to is an open 403, unlike the 404 for
  // reading: the caller named the network, so nothing is given away.
  auto foreign = httplib::Client("127.0.0.1", hub_->port())
                     .Post(("/api/files?network_id=" + other_network_).c_str(), bearer(user_),
                           httplib::MultipartFormDataItems{{"file", "x", "x.txt", "text/plain"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(foreign->status, 403);
}

}  // namespace
}  // namespace tessiva
