// Prints the native command table as JSON, so that the interface's tests can
// check every command name and argument key they call against the program.
#include <stdio.h>

#include <nlohmann/json.hpp>

#include "app/command_table.h"

int main() {
  nlohmann::ordered_json commands = nlohmann::ordered_json::array();
  for (const ravo::CommandRow& row : ravo::command_table()) {
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (const ravo::ArgSpec& arg : row.args) {
      nlohmann::ordered_json a;
      a["key"] = arg.key.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(arg.key);
      a["type"] = ravo::arg_type_name(arg.type);
      if (!arg.record.empty()) a["record"] = arg.record;
      args.push_back(std::move(a));
    }
    nlohmann::ordered_json c;
    c["name"] = row.name;
    c["runs"] = ravo::run_mode_name(row.mode);
    c["args"] = std::move(args);
    c["answer"] = ravo::answer_form_name(row.answer);
    commands.push_back(std::move(c));
  }
  std::string text = commands.dump(2) + "\n";
  ::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
