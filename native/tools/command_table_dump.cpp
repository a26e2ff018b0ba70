// Writes the native command table as TypeScript types for the interface
// (web/src/platform/generated/commands.ts): each command's name with the
// argument keys it reads, and the framework commands a window may be granted,
// so that `tsc` refuses a call whose command name or argument key the program
// does not know. The file is committed, since the interface builds without the
// native tree; the CTest `tools.web_commands_current` fails when it is stale.
//
//   command_table_dump [FILE]    FILE, or standard output
#include <stdio.h>

#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/command_table.h"
#include "app/permission_table.h"

namespace {

constexpr std::string_view kHead =
    "// The program's native commands with the argument keys each one reads, and the\n"
    "// framework commands a window may be granted. Generated from the command table\n"
    "// (native/src/app/command_table.cpp) and the permission table by\n"
    "// native/tools/command_table_dump: do not edit; run `ninja -C build web_commands`\n"
    "// to regenerate.\n"
    "\n"
    "type NoArgs = Record<string, never>;\n"
    "\n";

// A record's value is checked by the program's record reader, not here.
std::string member(const ravo::ArgSpec& arg) {
  switch (arg.type) {
    case ravo::ArgType::kText: return fmt::format("{}: string", arg.key);
    case ravo::ArgType::kOptionalText: return fmt::format("{}?: string | null", arg.key);
    case ravo::ArgType::kFlag: return fmt::format("{}: boolean", arg.key);
    case ravo::ArgType::kOptionalFlag: return fmt::format("{}?: boolean | null", arg.key);
    case ravo::ArgType::kCount: return fmt::format("{}: number", arg.key);
    case ravo::ArgType::kRecord: return fmt::format("{}: unknown /* {} */", arg.key, arg.record);
    case ravo::ArgType::kRawBytes: break;
  }
  return {};
}

std::string args_type(const ravo::CommandRow& row) {
  if (row.args.empty()) return "NoArgs";
  // The payload itself is the argument: the body is the bytes, not JSON.
  if (row.args.front().type == ravo::ArgType::kRawBytes) return "Uint8Array";
  std::string out = "{ ";
  for (const ravo::ArgSpec& arg : row.args) {
    if (&arg != &row.args.front()) out += "; ";
    out += member(arg);
  }
  return out + " }";
}

std::string render() {
  std::string out(kHead);
  out += "export interface NativeCommandArgs {\n";
  for (const ravo::CommandRow& row : ravo::command_table()) {
    out += fmt::format("  {}: {};\n", row.name, args_type(row));
  }
  out += "}\n\nexport type NativeCommandName = keyof NativeCommandArgs;\n\n";
  out += "export type FrameworkCommandName =\n";
  auto keys = ravo::granted_framework_keys();
  for (const std::string_view& key : keys) {
    out += fmt::format("  | \"plugin:{}\"{}\n", key, &key == &keys.back() ? ";" : "");
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    ::fputs("usage: command_table_dump [FILE]\n", stderr);
    return 2;
  }
  const std::string text = render();
  FILE* file = argc == 2 ? ::fopen(argv[1], "we") : stdout;
  if (file == nullptr) {
    ::perror(argv[1]);
    return 1;
  }
  const bool written = ::fwrite(text.data(), 1, text.size(), file) == text.size();
  const bool closed = file == stdout ? ::fflush(file) == 0 : ::fclose(file) == 0;
  if (!written || !closed) {
    ::fprintf(stderr, "command_table_dump: cannot write %s\n", argc == 2 ? argv[1] : "output");
    return 1;
  }
  return 0;
}
