/*
 * Holds a call's arguments and brings its single answer back to the page. A Responder counts as
 * unanswered exactly while it holds a target. respond() takes the target out before delivering, so
 * a repeated call, a moved-from object and the destructor after an answer all find nothing to do.
 * Destroying or overwriting an unanswered responder goes through the same respond() with an error
 * text.
 */
#include "app/invocation.h"

#include <stdio.h>

#include "platform/api/main_loop.h"

namespace ravo {

namespace {
std::atomic<std::size_t> g_dropped_unanswered{0};
}  // namespace

std::string internal_error_text(std::string_view command) {
  return fmt::format("internal error in command {}", command);
}

Payload Payload::json(json::Document document) { return Payload(std::move(document)); }

Payload Payload::bytes(std::string bytes) { return Payload(std::move(bytes)); }

Result<Payload> Payload::parse_json(std::string_view text) {
  return Payload(TRY(json::parse(text)));
}

const json::Node& Payload::root() const { return std::get<json::Document>(data_).root(); }

Responder::Responder(std::string command, std::shared_ptr<AnswerTarget> target,
                     platform::MainLoop* loop)
    : command_(std::move(command)), target_(std::move(target)), loop_(loop) {}

Responder::Responder(Responder&& other) noexcept
    : command_(std::move(other.command_)), target_(std::move(other.target_)), loop_(other.loop_) {
  other.target_ = nullptr;
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    // The old call must be failed before the members are replaced: command_ still names it and
    // loop_ still belongs to its target.
    if (target_) respond(Answer::failure(internal_error_text(command_)));
    command_ = std::move(other.command_);
    target_ = std::move(other.target_);
    other.target_ = nullptr;
    loop_ = other.loop_;
  }
  return *this;
}

Responder::~Responder() {
  if (target_ == nullptr) return;
  g_dropped_unanswered.fetch_add(1, std::memory_order_relaxed);
  ::fprintf(stderr, "[ipc] command %s dropped its answer\n", command_.c_str());
  respond(Answer::failure(internal_error_text(command_)));
}

void Responder::respond(Answer answer) {
  std::shared_ptr<AnswerTarget> target = std::move(target_);
  target_ = nullptr;
  if (target == nullptr) return;
  // Without a loop the answer is delivered on whichever thread calls.
  if (loop_ == nullptr || loop_->is_main_thread()) {
    target->deliver(std::move(answer));
    return;
  }
  // The closure owns the target and the answer, so the Responder may be destroyed before the loop
  // runs it.
  loop_->post([target = std::move(target), answer = std::move(answer)]() mutable {
    target->deliver(std::move(answer));
  });
}

std::size_t Responder::dropped_unanswered() {
  return g_dropped_unanswered.load(std::memory_order_relaxed);
}

}  // namespace ravo
