#include "app/command_bindings.h"

#include "app/arg_reader.h"
#include "app/invocation.h"
#include "desktop/downloads.h"

namespace ravo {

std::string unavailable_text(std::string_view command) {
  return fmt::format("command {} is not available yet", command);
}

Answer bind_unavailable_sync(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row.name, payload);
  if (auto read = args.read_all(row.args); read.is_error()) return Answer::failure(read.error());
  return Answer::failure(unavailable_text(row.name));
}

void bind_unavailable_async(AppHandle&, Invocation& invocation, const CommandRow& row) {
  ArgReader args(row.name, invocation.payload());
  if (auto read = args.read_all(row.args); read.is_error()) {
    invocation.respond(Answer::failure(read.error()));
    return;
  }
  invocation.respond(Answer::failure(unavailable_text(row.name)));
}

Answer bind_save_download(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row.name, payload);
  auto name = args.text("name");
  if (name.is_error()) return Answer::failure(name.error());
  auto bytes_base64 = args.text("bytesBase64");
  if (bytes_base64.is_error()) return Answer::failure(bytes_base64.error());
  auto target_path = args.optional_text("targetPath");
  if (target_path.is_error()) return Answer::failure(target_path.error());
  return answer_of(desktop::save_download(*name, *bytes_base64, *target_path));
}

}  // namespace ravo
