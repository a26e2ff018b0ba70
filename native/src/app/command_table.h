// The table of the program's native commands: one row per command with its
// name, run mode, arguments in reading order, answer form and binder. Names
// are matched byte for byte.
#pragma once

#include <span>
#include <string_view>

#include "app/answer.h"
#include "app/command_row.h"

namespace ravo {

struct AppHandle;
class Invocation;
class Payload;
struct CommandRow;

// Reads the arguments and runs a synchronous body on the main thread.
using SyncBinder = Answer (*)(AppHandle& app, const Payload& payload, const CommandRow& row);
// Runs inside the command's task: reads the arguments, runs the body and
// answers through the invocation's responder (at once or later, from any
// thread). A binder that throws, or returns without having answered or
// handed the responder on, is answered "internal error in command {name}".
using AsyncBinder = void (*)(AppHandle& app, Invocation& invocation, const CommandRow& row);

struct CommandRow {
  std::string_view name;
  RunMode mode;
  std::span<const ArgSpec> args;
  AnswerForm answer;
  SyncBinder sync = nullptr;    // set for kSync rows
  AsyncBinder async = nullptr;  // set for kAsync rows
};

// Every command, in the order of the subsystems.
std::span<const CommandRow> command_table();

// The row named exactly `name`, or nullptr.
const CommandRow* find_command(std::string_view name);

}  // namespace ravo
