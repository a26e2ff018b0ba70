/*
 * Turns a command's payload into typed arguments and the result into an Answer; the two
 * placeholder binders read the whole argument list before they fail.
 */
#include "app/command_bindings.h"

#include "app/arg_reader.h"
#include "app/invocation.h"
#include "desktop/downloads.h"

namespace ravo {

std::string unavailable_text(std::string_view command) {
  return fmt::format("command {} is not available yet", command);
}

Answer bind_unavailable_sync(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  ARG(args.read_all());
  return Answer::failure(unavailable_text(row.name));
}

void bind_unavailable_async(AppHandle&, Invocation& invocation, const CommandRow& row) {
  ArgReader args(row, invocation.payload());
  ARG_OR_ANSWER(invocation, args.read_all());
  invocation.respond(Answer::failure(unavailable_text(row.name)));
}

Answer bind_save_download(AppHandle&, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  // These reads follow kSaveDownload: name, bytesBase64, then targetPath, which may be missing. A
  // key renamed or moved in that list has to change here as well.
  const std::string name = ARG(args.text("name"));
  const std::string bytes_base64 = ARG(args.text("bytesBase64"));
  const std::optional<std::string> target_path = ARG(args.optional_text("targetPath"));
  return answer_of(desktop::save_download(name, bytes_base64, target_path));
}

}  // namespace ravo
