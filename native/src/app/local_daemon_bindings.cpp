/*
 * Turns the daemon commands into calls of the local_daemon code and answers with the JSON text
 * these produce. Arguments are read into owned strings before a job is queued, and the job takes
 * the responder with it and answers from the pool. The two Hub commands share hub_target_for() and
 * differ in the function passed to answer_for_hub(). A failure at any step travels up as a Result
 * and becomes the answer's error.
 */
#include "app/local_daemon_bindings.h"

#include "app/app_handle.h"
#include "app/arg_reader.h"
#include "app/invocation.h"
#include "common/executor.h"
#include "local_daemon/daemon_identity.h"
#include "local_daemon/environment_scan.h"
#include "local_daemon/hub_target.h"
#include "local_daemon/install_local_daemon.h"

namespace ravo {

namespace {

using local_daemon::DaemonHubTarget;

// Owns its texts, because the job that uses them holds no reference to the payload.
struct HubArgs {
  std::optional<std::string> server_url;
  std::optional<std::string> token;
  std::optional<std::string> network_id;
};

// Stops at the first argument that fails, so with a bad serverUrl and a bad token the error is
// about serverUrl.
Result<HubArgs> read_hub_args(const ArgReader& args) {
  HubArgs out;
  out.server_url = TRY(args.optional_text("serverUrl"));
  out.token = TRY(args.optional_text("token"));
  out.network_id = TRY(args.optional_text("networkId"));
  return out;
}

Result<std::string> scan_json(const std::optional<DaemonHubTarget>& target) {
  auto scan = TRY(local_daemon::scan_local_daemon_environment(target));
  return local_daemon::write_environment_scan_json(scan);
}

Result<std::string> install_json(const DaemonHubTarget& target) {
  auto outcome = TRY(local_daemon::install_local_daemon(target));
  return local_daemon::write_install_outcome_json(outcome);
}

// The Hub the arguments name, else the local Hub's session (if any).
Result<std::optional<DaemonHubTarget>> hub_target_for(platform::SecretStore& secrets,
                                                      const HubArgs& hub) {
  // Only an empty result leads on to the local session. A named Hub that is refused ends here with
  // its error, so a mistyped address is not silently replaced by the local Hub.
  auto target = TRY(local_daemon::hub_target_from_args(hub.server_url, hub.token, hub.network_id));
  if (!target) target = TRY(local_daemon::local_hub_session_for_daemon(secrets));
  return target;
}

Result<std::string> scan_for_hub(platform::SecretStore& secrets, const HubArgs& hub) {
  return scan_json(TRY(hub_target_for(secrets, hub)));
}

Result<std::string> install_for_hub(platform::SecretStore& secrets, const HubArgs& hub) {
  auto target = TRY(hub_target_for(secrets, hub));
  // A scan goes on without a target, but an install has to be bound to a Hub.
  if (!target) return Error("本地 Hub 还没启动或没有会话;请先登录后再开启本机服务");
  return install_json(*target);
}

Result<std::string> install_local(platform::SecretStore& secrets) {
  auto target = TRY(local_daemon::local_hub_session_for_daemon(secrets));
  if (!target) {
    return Error("本地 Hub 还没启动或没有会话;先切到 Local workspace 让本地 Hub 运行起来");
  }
  return install_json(*target);
}

// Reads the Hub arguments, then answers `work`'s text from the blocking pool.
void answer_for_hub(AppHandle& app, Invocation& invocation, const ArgReader& args,
                    Result<std::string> (*work)(platform::SecretStore&, const HubArgs&)) {
  // On an error this answers the invocation and returns, so it has to come before the responder is
  // moved into the job.
  HubArgs hub = ARG_OR_ANSWER(invocation, read_hub_args(args));
  // The job keeps only a reference to app, which must therefore outlive the queued work.
  app.executor.spawn_blocking([&app, work, owned = std::move(hub),
                               responder = std::move(invocation.responder())]() mutable {
    responder.respond(answer_of(work(app.secrets, owned)));
  });
}

}  // namespace

Answer bind_local_daemon_scan(AppHandle& app, const Payload& payload, const CommandRow& row) {
  ArgReader args(row, payload);
  ARG(args.read_all());
  auto target = local_daemon::local_hub_session_for_daemon(app.secrets);
  if (!target.ok()) return Answer::failure(target.error());
  // An empty target is no error here: without a local session the scan still runs, bound to no
  // Hub.
  return answer_of(scan_json(*target));
}

void bind_local_daemon_scan_for_hub(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  ArgReader args(row, invocation.payload());
  // Out of the row's order: the identity reads nothing else, so the other
  // arguments stay unread. A payload that is no object still fails on the
  // row's first argument.
  auto identity_only = args.optional_flag("identityOnly");
  // read_all() goes through the row's arguments in their order, so its error takes precedence over
  // the flag's own, which the next line answers if nothing else failed.
  if (identity_only.is_error()) ARG_OR_ANSWER(invocation, args.read_all());
  // An absent flag counts as false and leads to the full scan.
  if (ARG_OR_ANSWER(invocation, identity_only).value_or(false)) {
    app.executor.spawn_blocking([responder = std::move(invocation.responder())]() mutable {
      auto identity = local_daemon::local_daemon_identity();
      responder.respond(identity.ok() ? Answer::text(local_daemon::write_identity_json(*identity))
                                      : Answer::failure(identity.error()));
    });
    return;
  }
  answer_for_hub(app, invocation, args, scan_for_hub);
}

void bind_local_daemon_install(AppHandle& app, Invocation& invocation, const CommandRow& row) {
  ArgReader args(row, invocation.payload());
  ARG_OR_ANSWER(invocation, args.read_all());
  app.executor.spawn_blocking([&app, responder = std::move(invocation.responder())]() mutable {
    responder.respond(answer_of(install_local(app.secrets)));
  });
}

void bind_local_daemon_install_for_hub(AppHandle& app, Invocation& invocation,
                                       const CommandRow& row) {
  ArgReader args(row, invocation.payload());
  answer_for_hub(app, invocation, args, install_for_hub);
}

}  // namespace ravo
