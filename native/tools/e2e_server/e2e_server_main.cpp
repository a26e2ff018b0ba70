// ravo_e2e_server: the real native core (dispatcher, every command body, the
// headless desktop backend) serving the embedded interface and its bridge
// over loopback HTTP, so browser tests drive the interface against the
// program's own commands. A test binary: never installed or packaged.
//
//   ravo_e2e_server --port 0 --ready-file P
//       [--updater-endpoints A,B --updater-pubkey B64 [--updater-root DIR]
//        [--updater-allow-loopback-http]]
//
// With updater endpoints the updater checks them with that key, as the copy
// installed under DIR (DIR/versions/<version>/bin/quillora-desktop, which
// the test lays out) or, without DIR, as this build-tree binary (which the
// updater refuses). process|restart then records its target instead of
// ending the server.
//
// The ready file (0600) holds {pid, port, origin, test_key}. Test routes
// under /__test/ need the X-Ravo-Test-Key header; a page token never opens
// them, and the test key never opens the bridge.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/app_handle.h"
#include "app/framework_router.h"
#include "app/framework_update_commands.h"
#include "app/invocation.h"
#include "app/profile_start_up.h"
#include "app/tray_panel.h"
#include "common/executor.h"
#include "common/json/dom.h"
#include "common/text.h"
#include "desktop/tray_commands.h"
#include "desktop/tray_model_state.h"
#include "platform/gtk/asset_serving.h"
#include "platform/gtk/asset_table.h"
#include "platform/gtk/bridge_checks.h"
#include "platform/gtk/shell_init_script.h"
#include "platform/headless/headless_platform.h"
#include "tools/e2e_server/e2e_bodies.h"
#include "tools/e2e_server/e2e_local_hub_seed.h"
#include "updater/install_layout.h"
#include "updater/relaunch.h"
#include "updater/updater_settings.h"

namespace ravo::assets {
const AssetTable& e2e_web_assets();
}

namespace {

using Json = nlohmann::ordered_json;
using namespace ravo;

constexpr auto kAnswerWait = std::chrono::seconds(310);  // above the native 300 s

std::string json_text(std::string_view text) { return json::dump_compact(Json(std::string(text))); }

class PromiseTarget final : public AnswerTarget {
 public:
  explicit PromiseTarget(std::shared_ptr<std::promise<Answer>> promise)
      : promise_(std::move(promise)) {}
  void deliver(Answer answer) override { promise_->set_value(std::move(answer)); }

 private:
  std::shared_ptr<std::promise<Answer>> promise_;
};

// Pages registered by the test, by token.
class Pages {
 public:
  std::string add(const std::string& label) {
    std::lock_guard lock(mutex_);
    std::string token = platform::gtk::new_view_token();
    by_token_[token] = label;
    return token;
  }
  void close(const std::string& label) {
    std::lock_guard lock(mutex_);
    std::erase_if(by_token_, [&](const auto& e) { return e.second == label; });
  }
  // The label of the page holding `token`, compared in constant time.
  std::optional<std::string> label_of(std::string_view token) const {
    std::lock_guard lock(mutex_);
    std::optional<std::string> found;
    for (const auto& [t, label] : by_token_)
      if (platform::gtk::tokens_equal(t, token)) found = label;
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> by_token_;
};

// Calls as the test sees them: framework calls with their arguments (never
// a token), and the program's own commands by name only, never an argument.
// The program's commands count apart, so `after` of the framework calls
// stays what it was.
class CallLog {
 public:
  void add(const std::string& label, const std::string& name, Json args) {
    std::lock_guard lock(mutex_);
    if (args.is_object()) {
      for (auto& [key, value] : args.items())
        if (key.find("token") != std::string::npos || key.find("Token") != std::string::npos)
          value = "***";
    }
    ++framework_;
    calls_.push_back(
        Json{{"seq", framework_}, {"label", label}, {"name", name}, {"args", std::move(args)}});
  }
  void add_program(const std::string& label, const std::string& name) {
    std::lock_guard lock(mutex_);
    calls_.push_back(Json{{"label", label}, {"name", name}, {"program", true}});
  }
  // Framework calls after the first `seq`; with `program`, every call after
  // the `seq`th of either kind, in order.
  Json after(std::size_t seq, bool program) const {
    std::lock_guard lock(mutex_);
    Json out = Json::array();
    std::size_t seen = 0;
    for (const Json& call : calls_) {
      bool own = call.contains("program");
      if (own && !program) continue;
      if (++seen > seq) out.push_back(call);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Json> calls_;
  std::size_t framework_ = 0;
};

// Where process|restart would have started the program again.
class Relaunches {
 public:
  void add(std::string target) {
    std::lock_guard lock(mutex_);
    targets_.push_back(std::move(target));
  }
  Json all() const {
    std::lock_guard lock(mutex_);
    return Json(targets_);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> targets_;
};

std::vector<std::string> split_list(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Runs `fn` on the main loop, where the headless desktop lives, and waits
// for its answer.
template <typename Fn>
Json on_main_loop(platform::MainLoop& loop, Fn fn) {
  auto promise = std::make_shared<std::promise<Json>>();
  std::future<Json> done = promise->get_future();
  loop.post([promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
  return done.get();
}

// The aliases of the chat notifications the program posted, in posting
// order: the notifier itself keeps only what the desktop shows.
class ChatAliases {
 public:
  void add(std::string alias) {
    std::lock_guard lock(mutex_);
    aliases_.push_back(std::move(alias));
  }
  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return aliases_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> aliases_;
};

bool write_ready_file(const std::string& path, const Json& doc) {
  std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = doc.dump();
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string ready_file;
  std::string updater_endpoints;
  std::string updater_pubkey;
  std::string updater_root;
  bool updater_loopback_http = false;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (flag == "--updater-allow-loopback-http") {
      updater_loopback_http = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "flag %s needs a value\n", argv[i]);
      return 2;
    }
    std::string value = argv[++i];
    if (flag == "--port")
      port = std::atoi(value.c_str());
    else if (flag == "--ready-file")
      ready_file = value;
    else if (flag == "--updater-endpoints")
      updater_endpoints = value;
    else if (flag == "--updater-pubkey")
      updater_pubkey = value;
    else if (flag == "--updater-root")
      updater_root = value;
    else {
      std::fprintf(stderr, "unknown flag %s\n", flag.c_str());
      return 2;
    }
  }
  if (updater_endpoints.empty() != updater_pubkey.empty() ||
      (updater_endpoints.empty() && (!updater_root.empty() || updater_loopback_http))) {
    std::fprintf(stderr, "--updater-endpoints and --updater-pubkey go together, and the other "
                         "updater flags need them\n");
    return 2;
  }

  // Signals are taken by one thread, which stops the server and the loop.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  start_profiles();
  platform::headless::HeadlessPlatform desktop;
  e2e::EventStreams streams;
  e2e::StreamingWindows windows(desktop.windows, streams);
  platform::MainLoopEventEmitter emitter(desktop.loop, windows);
  desktop::TrayModelState tray_model;
  AppHandle app{desktop.loop,   windows,         desktop.tray,      desktop.notifier,
                desktop.opener, desktop.dialogs, desktop.clipboard, desktop.secrets,
                emitter,        tray_model,      Executor::shared()};
  e2e::E2eBodies bodies;
  bodies.attach_events(streams, emitter);
  FrameworkRouter router(bodies, "ravo_e2e_server");
  const assets::AssetTable& table = assets::e2e_web_assets();
  const std::string csp = assets::content_security_policy(table);
  const std::string test_key = platform::gtk::new_view_token();
  Pages pages;
  CallLog calls;
  Relaunches relaunches;
  if (!updater_endpoints.empty()) {
    updater::UpdaterSettings settings;
    settings.endpoints = split_list(updater_endpoints);
    settings.public_key = updater_pubkey;
    settings.protocols = updater_loopback_http ? "http,https" : "https";
    std::filesystem::path executable = updater_root.empty()
                                           ? updater::startup_image().executable
                                           : std::filesystem::path(updater_root) / "versions" /
                                                 std::string(kAppConfig.version) / "bin" /
                                                 std::string(updater::kLauncherName);
    set_framework_updater_for_testing(make_framework_updater(app, executable, std::move(settings)));
    set_restart_seam_for_testing(RestartSeam{
        executable, [&relaunches](const std::filesystem::path& t) { relaunches.add(t.string()); }});
  }
  ChatAliases chat_aliases;

  httplib::Server server;
  server.set_payload_max_length(64u << 20);
  // A reply goes out as a head and a body write; under Nagle the body waits
  // for the client's delayed acknowledgement of the head. Set on the listening
  // socket, the option is inherited by every accepted one.
  server.set_tcp_nodelay(true);
  // Every page holds one event stream open besides its calls.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  std::string origin;

  auto test_allowed = [&](const httplib::Request& req) {
    return platform::gtk::tokens_equal(req.get_header_value("X-Ravo-Test-Key"), test_key);
  };

  server.Post("/__test/pages", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json body = Json::parse(req.body, nullptr, false);
    std::string label = body.is_object() && body.contains("label") && body["label"].is_string()
                            ? body["label"].get<std::string>()
                            : "";
    if (label.empty()) return void(res.status = 400);
    std::string token = pages.add(label);
    bodies.add_page(label);
    desktop.loop.post([&desktop, label] { desktop.windows.add_window(label); });
    // The same user script the shell injects, so the page sees the product's
    // bridge object.
    std::string init = platform::gtk::shell_init_source(label, token, kAppConfig.version);
    res.set_content(Json{{"token", token}, {"init", init}}.dump(), "application/json");
  });
  server.Post(R"(/__test/pages/([^/]+)/close)",
              [&](const httplib::Request& req, httplib::Response& res) {
                if (!test_allowed(req)) return void(res.status = 403);
                pages.close(req.matches[1]);
                res.set_content("{}", "application/json");
              });
  server.Get("/__test/calls", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    std::size_t after = req.has_param("after") ? std::stoul(req.get_param_value("after")) : 0;
    bool program = req.get_param_value("program") == "1";
    res.set_content(calls.after(after, program).dump(), "application/json");
  });
  server.Get("/__test/relaunches", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    res.set_content(relaunches.all().dump(), "application/json");
  });
  // The framework calls' windows, and under "native" the windows the program
  // itself made or changed through its window manager (the tray panel, the
  // main window brought forward), with every such call in order.
  server.Get("/__test/windows", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json doc = bodies.windows_json();
    doc["native"] = on_main_loop(desktop.loop, [&desktop] {
      Json windows = Json::object();
      for (const std::string& label : desktop.windows.labels()) {
        const auto* w = desktop.windows.window(label);
        windows[label] =
            Json{{"visible", w->visible}, {"focused", w->focused}, {"minimized", w->minimized}};
      }
      return Json{{"windows", std::move(windows)}, {"calls", desktop.windows.calls()}};
    });
    res.set_content(doc.dump(), "application/json");
  });

  // The headless tray: what the desktop would show, and the user's clicks.
  server.Get("/__test/tray", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json doc = on_main_loop(desktop.loop, [&desktop] {
      const auto* icon = desktop.tray.icon(desktop::kMainTrayId);
      if (icon == nullptr) return Json(nullptr);
      Json menu = Json::array();
      for (const auto& entry : icon->menu) {
        if (entry.kind != platform::TrayMenuEntry::Kind::kItem) continue;
        menu.push_back(Json{{"id", entry.id}, {"label", entry.text}, {"enabled", entry.enabled}});
      }
      return Json{{"tooltip", icon->tooltip},
                  {"title", *desktop.tray.title(desktop::kMainTrayId)},
                  {"menu", std::move(menu)}};
    });
    if (doc.is_null()) return void(res.status = 404);
    res.set_content(doc.dump(), "application/json");
  });
  server.Post("/__test/tray/click", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json body = Json::parse(req.body, nullptr, false);
    std::string button = body.is_object() ? body.value("button", std::string("left")) : "";
    using Event = platform::TrayIconEvent;
    Event event;
    event.kind = Event::Kind::kClick;
    event.state = Event::ButtonState::kUp;
    if (button == "left")
      event.button = Event::Button::kLeft;
    else if (button == "right")
      event.button = Event::Button::kRight;
    else
      return void(res.status = 400);
    bool clicked = on_main_loop(desktop.loop, [&desktop, event] {
                     return Json(desktop.tray.click(desktop::kMainTrayId, event));
                   }).get<bool>();
    res.status = clicked ? 200 : 404;
    res.set_content("{}", "application/json");
  });
  server.Post("/__test/tray/menu", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("id") || !body["id"].is_string())
      return void(res.status = 400);
    bool chosen = on_main_loop(desktop.loop, [&desktop, id = body["id"].get<std::string>()] {
                    return Json(desktop.tray.choose(desktop::kMainTrayId, id));
                  }).get<bool>();
    res.status = chosen ? 200 : 404;
    res.set_content("{}", "application/json");
  });

  // Notifications as the headless notifier took them: "chat" from
  // show_chat_notification (with its alias), "framework" from the
  // notification module. `after` skips that many.
  server.Get("/__test/notifications", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    std::size_t after = req.has_param("after") ? std::stoul(req.get_param_value("after")) : 0;
    std::vector<platform::Notification> posted = desktop.notifier.posted();
    std::vector<std::string> aliases = chat_aliases.all();
    Json out = Json::array();
    std::size_t chat = 0;
    for (std::size_t i = 0; i < posted.size(); ++i) {
      bool is_chat = posted[i].action_id == "default";
      Json record{{"seq", i + 1}, {"path", is_chat ? "chat" : "framework"}};
      if (is_chat && chat < aliases.size()) record["alias"] = aliases[chat];
      if (is_chat) ++chat;
      record["title"] = posted[i].title;
      record["body"] = posted[i].body;
      if (i >= after) out.push_back(std::move(record));
    }
    res.set_content(out.dump(), "application/json");
  });
  server.Post("/__test/faults", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("call") || !body["call"].is_string())
      return void(res.status = 400);
    std::string call = body["call"].get<std::string>();
    if (call.rfind("plugin:", 0) == 0) call = call.substr(7);
    bodies.inject_failure(call, body.value("error", std::string("injected failure")),
                          body.value("times", 1));
    res.set_content("{}", "application/json");
  });

  // What the system opener was asked to open or reveal. The node-file
  // commands call it directly, so /__test/calls never shows these.
  server.Get("/__test/opener", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json doc = on_main_loop(desktop.loop, [&desktop] {
      return Json{{"open", desktop.opener.opened_paths()},
                  {"urls", desktop.opener.opened_urls()},
                  {"reveal", desktop.opener.revealed()}};
    });
    res.set_content(doc.dump(), "application/json");
  });
  // {op: "open_path" | "open_url" | "reveal", error}: that operation fails
  // with the text until DELETE clears every opener fault.
  server.Post("/__test/opener/faults", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("op") || !body["op"].is_string())
      return void(res.status = 400);
    const std::string op = body["op"].get<std::string>();
    if (op != "open_path" && op != "open_url" && op != "reveal") return void(res.status = 400);
    desktop.opener.failures().fail(op, body.value("error", std::string("injected failure")));
    res.set_content("{}", "application/json");
  });
  server.Delete("/__test/opener/faults", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    desktop.opener.failures().clear_all();
    res.set_content("{}", "application/json");
  });

  // Answers for the next file choosers: {save: path|null, times} and/or
  // {open: [paths]|null, times}; a chooser nothing was queued for answers
  // cancel. GET lists what the choosers were asked, in order.
  server.Post("/__test/dialogs", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || (!body.contains("save") && !body.contains("open")))
      return void(res.status = 400);
    const Json times_value = body.value("times", Json(1));
    if (!times_value.is_number_integer() || times_value.get<int>() < 1 ||
        times_value.get<int>() > 100)
      return void(res.status = 400);
    const int times = times_value.get<int>();
    std::optional<std::optional<std::string>> save;
    if (body.contains("save")) {
      const Json& value = body["save"];
      if (value.is_null())
        save.emplace(std::nullopt);
      else if (value.is_string() && value.get<std::string>().starts_with('/'))
        save.emplace(value.get<std::string>());
      else
        return void(res.status = 400);
    }
    std::optional<std::optional<std::vector<std::string>>> open;
    if (body.contains("open")) {
      const Json& value = body["open"];
      if (value.is_null()) {
        open.emplace(std::nullopt);
      } else if (value.is_array()) {
        std::vector<std::string> paths;
        for (const Json& p : value) {
          if (!p.is_string() || !p.get<std::string>().starts_with('/'))
            return void(res.status = 400);
          paths.push_back(p.get<std::string>());
        }
        open.emplace(std::move(paths));
      } else {
        return void(res.status = 400);
      }
    }
    on_main_loop(desktop.loop, [&desktop, save, open, times] {
      for (int i = 0; i < times; ++i) {
        if (save) desktop.dialogs.script_save(*save);
        if (open) desktop.dialogs.script_open(*open);
      }
      return Json(nullptr);
    });
    res.set_content("{}", "application/json");
  });
  server.Get("/__test/dialogs", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json doc = on_main_loop(desktop.loop, [&desktop] {
      Json saves = Json::array();
      for (const auto& o : desktop.dialogs.save_requests())
        saves.push_back(Json{{"title", o.title},
                             {"defaultPath", o.default_path ? Json(*o.default_path) : Json()}});
      Json opens = Json::array();
      for (const auto& o : desktop.dialogs.open_requests())
        opens.push_back(Json{{"title", o.title},
                             {"defaultPath", o.default_path ? Json(*o.default_path) : Json()},
                             {"directory", o.directory},
                             {"multiple", o.multiple}});
      return Json{{"save", std::move(saves)}, {"open", std::move(opens)}};
    });
    res.set_content(doc.dump(), "application/json");
  });

  // The images the program put on the clipboard, by size only: a test checks
  // what was copied, never the pixels.
  server.Get("/__test/clipboard", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json doc = on_main_loop(desktop.loop, [&desktop] {
      Json images = Json::array();
      for (const auto& image : desktop.clipboard.images())
        images.push_back(Json{{"width", image.width}, {"height", image.height}});
      return images;
    });
    res.set_content(doc.dump(), "application/json");
  });

  // Older local Hub data, seeded on the main thread, where the local Hub
  // commands read the keychain. {hubVersion}; the seed's fault text on 400.
  server.Post("/__test/local-hub/seed", [&](const httplib::Request& req, httplib::Response& res) {
    if (!test_allowed(req)) return void(res.status = 403);
    Json body = Json::parse(req.body, nullptr, false);
    if (!body.is_object() || !body.contains("hubVersion") || !body["hubVersion"].is_string())
      return void(res.status = 400);
    auto promise = std::make_shared<std::promise<Result<void>>>();
    std::future<Result<void>> seeded = promise->get_future();
    desktop.loop.post([&desktop, promise, version = body["hubVersion"].get<std::string>()] {
      promise->set_value(e2e::seed_local_hub(version, desktop.secrets));
    });
    Result<void> done = seeded.get();
    if (done.is_error()) {
      res.status = 400;
      res.set_content(json_text(done.error()), "application/json");
      return;
    }
    res.set_content("{}", "application/json");
  });

  // A page's event stream: a ": ready" comment first, then one data frame
  // per delivered event. The page token opens it; the test key does not.
  server.Get("/__test/events", [&](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string> label = pages.label_of(req.get_header_value("X-Ravo-Token"));
    if (!label) {
      res.status = 403;
      res.set_content("\"bridge call refused\"", "application/json");
      return;
    }
    auto stream = streams.open(*label);
    res.set_header("Cache-Control", "no-store");
    res.set_chunked_content_provider(
        "text/event-stream",
        [&streams, stream](size_t, httplib::DataSink& sink) {
          if (stream->closed) return false;
          std::string frame = streams.next(stream, 500);
          if (frame.empty()) return !stream->closed && sink.is_writable();
          return sink.write(frame.data(), frame.size());
        },
        [&streams, stream, l = *label](bool) { streams.end(l, stream); });
  });

  // The bridge, with the shell's checks in the shell's order: Origin absent
  // or this origin; Referer inside it; the token of a registered page.
  server.Post(R"(/__ipc/(.+))", [&](const httplib::Request& req, httplib::Response& res) {
    std::string req_origin = req.get_header_value("Origin");
    std::string referer = req.get_header_value("Referer");
    std::optional<std::string> label = pages.label_of(req.get_header_value("X-Ravo-Token"));
    bool permitted = (!req.has_header("Origin") || req_origin == origin) &&
                     referer.rfind(origin + "/", 0) == 0 && label.has_value();
    if (!permitted) {
      res.status = 403;
      res.set_content("\"bridge call refused\"", "application/json");
      return;
    }
    std::string name = httplib::detail::decode_url(req.matches[1], false);
    bool is_bytes = req.get_header_value("Content-Type") == "application/octet-stream";
    Result<Payload> payload = is_bytes ? Result<Payload>(Payload::bytes(req.body))
                                       : Payload::parse_json(req.body.empty() ? "{}" : req.body);
    if (!payload.ok()) {
      res.status = 400;
      res.set_content(json_text(payload.error()), "application/json");
      return;
    }
    if (name.rfind("plugin:", 0) == 0) {
      calls.add(*label, name, is_bytes ? Json(nullptr) : json::to_ordered_json(payload->root()));
    } else {
      calls.add_program(*label, name);
    }
    auto promise = std::make_shared<std::promise<Answer>>();
    std::future<Answer> answer = promise->get_future();
    auto shared_payload = std::make_shared<Payload>(payload.release_value());
    desktop.loop.post([&, name, label = *label, promise, shared_payload]() mutable {
      // The same blank test the command applies: only a posted notification
      // takes an alias.
      if (name == "show_chat_notification" && !shared_payload->is_bytes()) {
        Json args = json::to_ordered_json(shared_payload->root());
        if (args.is_object() && args.contains("alias") && args["alias"].is_string() &&
            !is_blank(args["alias"].get<std::string>()))
          chat_aliases.add(args["alias"].get<std::string>());
      }
      Responder responder(name, std::make_shared<PromiseTarget>(promise), &desktop.loop);
      Invocation invocation(name, std::move(*shared_payload), label, std::move(responder));
      answer_page_call(app, router, invocation);
    });
    if (answer.wait_for(kAnswerWait) != std::future_status::ready) {
      res.status = 500;
      res.set_content(json_text("internal error"), "application/json");
      return;
    }
    Answer a = answer.get();
    if (a.ok()) {
      res.status = 200;
      res.set_content(a.body(), a.is_bytes() ? "application/octet-stream" : "application/json");
    } else {
      res.status = 400;
      res.set_content(a.body(), "application/json");
    }
  });

  server.Get(R"(/.*)", [&](const httplib::Request& req, httplib::Response& res) {
    if (req.path.rfind("/__", 0) == 0) return void(res.status = 404);
    auto served = assets::serve_asset(table, req.path);
    if (!served.ok()) {
      res.status = 404;
      res.set_content(served.error(), "text/plain; charset=utf-8");
      return;
    }
    if (served->is_html)
      res.set_header("Content-Security-Policy",
                     std::string(assets::html_policy_for(served->path, csp)));
    res.set_content(served->bytes, served->content_type);
  });

  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                        : (server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  origin = fmt::format("http://127.0.0.1:{}", bound);

  setup_app(app);
  std::thread http([&] { server.listen_after_bind(); });
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    streams.close_all();
    server.stop();
    desktop.loop.post([&desktop] { (void)desktop.loop.request_exit(0); });
  });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  if (!ready_file.empty() &&
      !write_ready_file(
          ready_file,
          Json{{"pid", ::getpid()}, {"port", bound}, {"origin", origin}, {"test_key", test_key}})) {
    std::fprintf(stderr, "cannot write %s\n", ready_file.c_str());
    server.stop();
    http.join();
    std::_Exit(1);
  }
  std::fprintf(stderr, "ravo_e2e_server listening on %s\n", origin.c_str());

  int code = desktop.loop.run();
  server.stop();
  http.join();
  stopper.join();
  return code;
}
