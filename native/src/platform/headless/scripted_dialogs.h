// ScriptedDialogs: file choosers whose answers a test queues in advance.
//
// Each save()/open() records its options and takes the next scripted answer
// of its kind (cancelled when none is left); the answer arrives through the
// main loop, as the desktop's would.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/api/dialogs.h"
#include "platform/api/main_loop.h"

namespace ravo::platform::headless {

class ScriptedDialogs final : public Dialogs {
 public:
  explicit ScriptedDialogs(MainLoop& loop) : loop_(loop) {}

  void save(const SaveDialogOptions& options, SaveDone done) override;
  void open(const OpenDialogOptions& options, OpenDone done) override;

  // nullopt scripts a cancel.
  void script_save(std::optional<std::string> path) { save_answers_.push_back(std::move(path)); }
  void script_open(std::optional<std::vector<std::string>> paths) {
    open_answers_.push_back(std::move(paths));
  }
  const std::vector<SaveDialogOptions>& save_requests() const { return save_requests_; }
  const std::vector<OpenDialogOptions>& open_requests() const { return open_requests_; }

 private:
  MainLoop& loop_;
  std::deque<std::optional<std::string>> save_answers_;
  std::deque<std::optional<std::vector<std::string>>> open_answers_;
  std::vector<SaveDialogOptions> save_requests_;
  std::vector<OpenDialogOptions> open_requests_;
};

}  // namespace ravo::platform::headless
