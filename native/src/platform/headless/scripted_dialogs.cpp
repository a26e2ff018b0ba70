/*
 * Answers each chooser request from a queue, first in, first out, with separate queues for save
 * and open. The answer is picked when the request is made, and the callback is then posted to the
 * main loop with it.
 */
#include "platform/headless/scripted_dialogs.h"

namespace ravo::platform::headless {

void ScriptedDialogs::save(const SaveDialogOptions& options, SaveDone done) {
  save_requests_.push_back(options);
  std::optional<std::string> answer;
  if (!save_answers_.empty()) {
    answer = std::move(save_answers_.front());
    save_answers_.pop_front();
  }
  // The lambda is mutable because a const one could not move its captured answer into the
  // callback.
  loop_.post(
      [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
}

void ScriptedDialogs::open(const OpenDialogOptions& options, OpenDone done) {
  open_requests_.push_back(options);
  std::optional<std::vector<std::string>> answer;
  if (!open_answers_.empty()) {
    answer = std::move(open_answers_.front());
    open_answers_.pop_front();
  }
  loop_.post(
      [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
}

}  // namespace ravo::platform::headless
