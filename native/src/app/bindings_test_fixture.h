// What the command tests of the application share: a handle over the headless
// desktop, an answer target that keeps what it is given, and the two ways a
// test calls a command (a table row's synchronous binder, or the dispatcher
// with a wait for the one answer).
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_handle.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/invocation.h"
#include "platform/headless/headless_platform.h"

namespace ravo::testing {

// The application handle a test builds from its own desktop, tray model and
// executor; they must outlive it.
inline AppHandle headless_app_handle(platform::headless::HeadlessPlatform& desktop,
                                     desktop::TrayModelState& tray_model, Executor& executor) {
  return AppHandle{desktop.loop,    desktop.windows, desktop.tray,      desktop.notifier,
                   desktop.opener,  desktop.dialogs, desktop.clipboard, desktop.secrets,
                   desktop.emitter, tray_model,      executor};
}

class RecordingAnswerTarget final : public AnswerTarget {
 public:
  void deliver(Answer answer) override { answers.push_back(std::move(answer)); }
  std::vector<Answer> answers;
};

// Runs the synchronous binder of the table row `name` with a JSON payload.
inline Answer run_command_row(AppHandle& app, std::string_view name,
                              std::string_view payload_json) {
  const CommandRow* row = find_command(name);
  EXPECT_NE(row, nullptr) << name;
  auto payload = Payload::parse_json(payload_json);
  EXPECT_TRUE(payload.ok());
  return row->sync(app, *payload, *row);
}

// Hands the call, sent from the window `label`, to `handle` (which returns
// whether it took the call) and returns its one answer, running the loop
// until it arrives.
template <typename Handle>
Answer one_answer(platform::headless::HeadlessPlatform& desktop, const std::string& command,
                  Payload payload, const std::string& label, Handle&& handle,
                  std::chrono::seconds wait = std::chrono::seconds(10)) {
  auto target = std::make_shared<RecordingAnswerTarget>();
  Invocation invocation(command, std::move(payload), label,
                        Responder(command, target, &desktop.loop));
  EXPECT_TRUE(handle(invocation)) << command;
  desktop.loop.run_until([&] { return !target->answers.empty(); }, wait);
  EXPECT_EQ(target->answers.size(), 1u) << command;
  return target->answers.empty() ? Answer::failure("<no answer>") : target->answers.front();
}

// Sends the call through the dispatcher from the window "main" and returns its
// one answer.
inline Answer dispatch_for_one_answer(platform::headless::HeadlessPlatform& desktop, AppHandle& app,
                                      const std::string& command, Payload payload,
                                      std::chrono::seconds wait = std::chrono::seconds(10)) {
  return one_answer(
      desktop, command, std::move(payload), "main",
      [&app](Invocation& invocation) { return dispatch_invoke_command(app, invocation); }, wait);
}

}  // namespace ravo::testing
