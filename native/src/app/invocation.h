// One call of a native command by a page: its name, its payload and the
// responder that carries the answer back to that page.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "app/answer.h"
#include "common/json/document.h"
#include "common/json/node.h"

namespace ravo::platform {
class MainLoop;
}

namespace ravo {

// The arguments of a call: a parsed JSON document or a raw byte body. The
// bridge picks the form by the request's content type and itself answers a
// JSON body that does not parse.
class Payload {
 public:
  static Payload json(json::Document document);
  static Payload bytes(std::string bytes);
  // Parses `text` as the bridge does; the syntax fault when it is not JSON.
  static Result<Payload> parse_json(std::string_view text);

  bool is_bytes() const { return std::holds_alternative<std::string>(data_); }
  // The document's root; only when !is_bytes().
  const json::Node& root() const;
  // The raw body; only when is_bytes().
  const std::string& raw_bytes() const { return std::get<std::string>(data_); }
  std::string release_bytes() { return std::move(std::get<std::string>(data_)); }

 private:
  explicit Payload(std::variant<json::Document, std::string> data) : data_(std::move(data)) {}
  std::variant<json::Document, std::string> data_;
};

// Where an answer goes: the transport of the calling page. deliver() runs on
// the main thread; a target whose page is gone drops the answer.
class AnswerTarget {
 public:
  virtual ~AnswerTarget() = default;
  virtual void deliver(Answer answer) = 0;
};

// The one-shot answer channel of an invocation. Answers given off the main
// thread are posted to the main loop. A responder destroyed without having
// answered sends "internal error in command {name}", so a page's call never
// hangs, and counts the drop so that tests can fail on it.
class Responder {
 public:
  Responder(std::string command, std::shared_ptr<AnswerTarget> target, platform::MainLoop* loop);
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  // Answers once; later calls are ignored.
  void respond(Answer answer);
  bool answered() const { return target_ == nullptr; }

  // How many responders were destroyed unanswered in this process.
  static std::size_t dropped_unanswered();

 private:
  std::string command_;
  std::shared_ptr<AnswerTarget> target_;
  platform::MainLoop* loop_ = nullptr;
};

class Invocation {
 public:
  Invocation(std::string name, Payload payload, std::string webview_label, Responder responder)
      : name_(std::move(name)), payload_(std::move(payload)),
        webview_label_(std::move(webview_label)), responder_(std::move(responder)) {}

  const std::string& name() const { return name_; }
  const Payload& payload() const { return payload_; }
  Payload& payload() { return payload_; }
  // The label of the calling window ("main", "tray-panel", ...).
  const std::string& webview_label() const { return webview_label_; }
  Responder& responder() { return responder_; }
  void respond(Answer answer) { responder_.respond(std::move(answer)); }

 private:
  std::string name_;
  Payload payload_;
  std::string webview_label_;
  Responder responder_;
};

std::string internal_error_text(std::string_view command);

}  // namespace ravo
