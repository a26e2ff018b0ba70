/*
 * Answers the interface's "plugin:" calls by turning them into calls on the desktop services held
 * by AppHandle. answer_desktop_command strips the prefix, looks the rest up in a fixed list,
 * checks the caller's grant and hands over to one handler. A handler checks its arguments while
 * the invocation can still answer, then either answers on the spot or moves the responder into a
 * callback that answers later. Those callbacks hold references into AppHandle, so it must outlive
 * the queued work.
 */
#include "app/framework_desktop_commands.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "app/permission_table.h"
#include "clipboard_image/png_image.h"
#include "common/executor.h"
#include "desktop/downloads.h"
#include "platform/api/clipboard.h"
#include "platform/api/dialogs.h"
#include "platform/api/main_loop.h"
#include "platform/api/notifier.h"
#include "platform/api/opener.h"

namespace ravo {

namespace {

using Json = nlohmann::ordered_json;
using SharedResponder = std::shared_ptr<Responder>;

// Moves the responder out, so the invocation must not be answered directly afterwards; the
// handlers therefore finish their argument checks before they call this. The pointer is shared
// because a job and its fallback callback both hold it.
SharedResponder take_responder(Invocation& invocation) {
  return std::make_shared<Responder>(std::move(invocation.responder()));
}

// Runs `work` on the blocking pool and answers its result.
void answer_blocking(AppHandle& app, Invocation& invocation, UniqueFunction<Result<void>()> work) {
  SharedResponder responder = take_responder(invocation);
  // The work and the fallback share one responder. The first closure answers with the result of
  // `work`, the second with a fixed text that carries no detail of the cause.
  app.executor.spawn_blocking(
      [responder, work = std::move(work)]() mutable { responder->respond(answer_of(work())); },
      [responder] { responder->respond(Answer::failure("internal error in the opener")); });
}

void open_url(AppHandle& app, Invocation& invocation, const ArgReader& args) {
  auto url = args.text("url");
  if (!url.ok()) return invocation.respond(Answer::failure(url.error()));
  // Checked before the job is queued, so a refused address never reaches the opener or takes a
  // pool thread.
  if (auto allowed = platform::check_openable_url(*url); !allowed.ok())
    return invocation.respond(Answer::failure(allowed.error()));
  // The address is copied into the job because `args` and the local `url` may be gone when the job
  // runs; the opener is only referenced.
  answer_blocking(app, invocation,
                  [&opener = app.opener, url = *url] { return opener.open_url(url); });
}

void reveal_item_in_dir(AppHandle& app, Invocation& invocation, const ArgReader& args) {
  auto path = args.text("path");
  if (!path.ok()) return invocation.respond(Answer::failure(path.error()));
  // A relative path would resolve against whatever the working directory is.
  if (!path->starts_with('/'))
    return invocation.respond(Answer::failure(args.frame("path", "path must be absolute").text));
  // As with open_url, the path is copied and the opener referenced, and a failure from reveal
  // becomes the answer.
  answer_blocking(app, invocation,
                  [&opener = app.opener, path = *path] { return opener.reveal(path); });
}

// The Downloads folder, joined with a bare file name when one is given.
std::optional<std::string> default_save_path(const std::optional<std::string>& given) {
  // With Downloads at /home/u/Downloads, "/tmp/a.png" stays as it is, "a.png" becomes
  // "/home/u/Downloads/a.png", and an empty or absent name gives the folder itself.
  if (given && given->starts_with('/')) return given;
  auto downloads = desktop::download_dir();
  // Without a Downloads folder the caller's value passes through unchanged, which may be a bare
  // name or nothing, so the dialog still opens.
  if (!downloads.ok()) return given;
  if (!given || given->empty()) return *downloads;
  return *downloads + "/" + *given;
}

void save_dialog(AppHandle& app, Invocation& invocation, const ArgReader& args) {
  auto title = args.optional_text("title");
  if (!title.ok()) return invocation.respond(Answer::failure(title.error()));
  auto default_path = args.optional_text("defaultPath");
  if (!default_path.ok()) return invocation.respond(Answer::failure(default_path.error()));
  platform::SaveDialogOptions options;
  options.title = title->value_or("");
  options.default_path = default_save_path(*default_path);
  SharedResponder responder = take_responder(invocation);
  // The callback may run long after this function has returned, so it captures the responder and
  // nothing local. No chosen path is answered as null.
  app.dialogs.save(options, [responder](std::optional<std::string> path) {
    responder->respond(Answer::optional_text(path));
  });
}

void open_dialog(AppHandle& app, Invocation& invocation, const ArgReader& args) {
  auto title = args.optional_text("title");
  if (!title.ok()) return invocation.respond(Answer::failure(title.error()));
  auto default_path = args.optional_text("defaultPath");
  if (!default_path.ok()) return invocation.respond(Answer::failure(default_path.error()));
  // An absent flag counts as false further down, but a value of another type, such as the string
  // "yes", is an error and no dialog opens.
  auto directory = args.optional_flag("directory");
  if (!directory.ok()) return invocation.respond(Answer::failure(directory.error()));
  auto multiple = args.optional_flag("multiple");
  if (!multiple.ok()) return invocation.respond(Answer::failure(multiple.error()));
  platform::OpenDialogOptions options;
  options.title = title->value_or("");
  // Passed on as given, unlike in save_dialog: a bare name is not joined with Downloads here.
  options.default_path = *default_path;
  options.directory = directory->value_or(false);
  options.multiple = multiple->value_or(false);
  SharedResponder responder = take_responder(invocation);
  // Copied out because `options` is a local that is gone by the time the user has chosen.
  const bool many = options.multiple;
  app.dialogs.open(options, [responder, many](std::optional<std::vector<std::string>> paths) {
    // A cancelled dialog and an empty selection both answer null; the test also keeps front()
    // below from running on an empty list.
    if (!paths || paths->empty()) return responder->respond(Answer::null());
    // The request decides the shape of the answer, not the number of paths: a single choice is the
    // string "/w", while with `multiple` even one path comes back as an array.
    if (!many) return responder->respond(Answer::text(paths->front()));
    responder->respond(Answer::value(Json(*paths)));
  });
}

void write_image(AppHandle& app, Invocation& invocation) {
  // A JSON payload gets the same text as bytes that are not a PNG, so the caller sees one error
  // for both.
  if (!invocation.payload().is_bytes())
    return invocation.respond(Answer::failure("image is not a PNG"));
  // Held by shared pointer so that the job owns the bytes it decodes and does not depend on the
  // invocation still being there.
  auto png = std::make_shared<std::string>(invocation.payload().raw_bytes());
  // Refused before anything is queued or decoded.
  if (auto size = clipboard_image::read_png_size(*png); !size.ok())
    return invocation.respond(Answer::failure(size.error()));
  SharedResponder responder = take_responder(invocation);
  app.executor.spawn_blocking(
      [&app, responder, png] {
        // Decoding runs on the pool thread to keep the main loop free. A failure is answered from
        // here, and the main-thread step is then not posted.
        auto decoded = clipboard_image::decode_png(*png);
        if (!decoded.ok()) return responder->respond(Answer::failure(decoded.error()));
        // The clipboard belongs to the main thread.
        auto image = std::make_shared<platform::RgbaImage>(decoded.release_value());
        // On success the answer waits until the clipboard has been written, so a refusal by the
        // clipboard reaches the caller as an error.
        app.main_loop.post([&app, responder, image] {
          responder->respond(answer_of(app.clipboard.write_image(*image)));
        });
      },
      [responder] { responder->respond(Answer::failure("image could not be decoded")); });
}

void notify(AppHandle& app, Invocation& invocation, const ArgReader& args) {
  auto title = args.text("title");
  if (!title.ok()) return invocation.respond(Answer::failure(title.error()));
  auto body = args.optional_text("body");
  if (!body.ok()) return invocation.respond(Answer::failure(body.error()));
  platform::Notification notification;
  notification.title = *title;
  notification.body = body->value_or("");
  notification.app_name = "Ravo";
  (void)app.notifier.post(std::move(notification));
  // The answer is null whatever the notifier returned; only bad arguments make this command fail.
  invocation.respond(Answer::null());
}

}  // namespace

bool answer_desktop_command(AppHandle& app, Invocation& invocation) {
  constexpr std::string_view kPlugin = "plugin:";
  std::string_view name = invocation.name();
  if (!name.starts_with(kPlugin)) return false;
  // "plugin:dialog|open" becomes "dialog|open", the form used by the list, the grant check and the
  // argument errors.
  const std::string key(name.substr(kPlugin.size()));
  // Looked up before the grant check, so a name outside the list returns false with the invocation
  // unanswered. A new command needs an entry here and a branch below: the last `else` sends
  // whatever is left to notify.
  static const std::vector<std::string> kHandled = {"opener|open_url",
                                                    "opener|reveal_item_in_dir",
                                                    "dialog|save",
                                                    "dialog|open",
                                                    "clipboard-manager|write_image",
                                                    "notification|is_permission_granted",
                                                    "notification|request_permission",
                                                    "notification|notify"};
  if (std::find(kHandled.begin(), kHandled.end(), key) == kHandled.end()) return false;
  // A refused call returns true because it has been answered; returning false would let the router
  // answer it a second time.
  if (auto granted = check_framework_grant(key, invocation.webview_label()); !granted.ok()) {
    invocation.respond(Answer::failure(granted.error()));
    return true;
  }
  ArgReader args(key, invocation.payload());
  if (key == "opener|open_url")
    open_url(app, invocation, args);
  else if (key == "opener|reveal_item_in_dir")
    reveal_item_in_dir(app, invocation, args);
  else if (key == "dialog|save")
    save_dialog(app, invocation, args);
  else if (key == "dialog|open")
    open_dialog(app, invocation, args);
  else if (key == "clipboard-manager|write_image")
    write_image(app, invocation);
  else if (key == "notification|is_permission_granted")
    invocation.respond(Answer::value(true));
  else if (key == "notification|request_permission")
    invocation.respond(Answer::text("granted"));
  else
    notify(app, invocation, args);
  // True means the call was taken, not that it is finished: a dialog or pool job may still be
  // running.
  return true;
}

}  // namespace ravo
