// The Hub's realtime voice endpoint of a call: the caller's instruction
// comes in, the answer goes back as an event stream of sentences and, for
// work, the task the Hub dispatched to the agent. The stand-in's "model" is
// a fixed rule: a question (ending in "?" or "？") is answered in words, and
// anything else is dispatched as a task with the call's request id, so a
// repeated request id replays the first task instead of sending again.
#include "route_helpers.h"
#include "routes.h"

#include <regex>

namespace tessiva {

namespace {

// Answers one spoken instruction per POST with a short event stream that always closes with a
// "done" event. The request is checked first and refused with a plain error reply; after that it
// takes one of three paths: a question gets fixed sentences, a changed node gets a blocked event,
// and the rest becomes a task in the store, announced to the network's listeners. The stream is
// collected in a string and set as the response only at the end, so a store failure midway can
// still become an error reply. The window passed to the store is 600,000 ms, ten minutes.
constexpr int64_t kDedupeWindowMs = 10 * 60 * 1000;

// The blank line ends an event, and the JSON must stay on one line, because a raw line break would
// cut the data field short.
std::string sse(const std::string& event, const Json& data) {
  return "event: " + event + "\ndata: " + compact_json(data) + "\n\n";
}

std::string trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  auto first = text.find_first_not_of(blanks);
  // Blank-only text returns here; past this point a last non-blank character surely exists, so the
  // length is valid. For "  hi \n", first is 2 and last is 3, giving length 2.
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The full-width mark takes several bytes in UTF-8, so it is compared as a suffix and not through
// back(). The size test must come first: on shorter text the unsigned subtraction would wrap and
// compare would throw. Callers pass trimmed text, as a trailing space would hide the mark.
bool is_question(const std::string& text) {
  static const std::string kWide = "？";
  return (!text.empty() && text.back() == '?') ||
         (text.size() >= kWide.size() &&
          text.compare(text.size() - kWide.size(), kWide.size(), kWide) == 0);
}

void handle_realtime(HubContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto who = authenticate_user(ctx, req, res);
  if (!who) return;
  auto body = read_json_body(req, res);
  if (!body) return;
  std::map<std::string, std::string> field;
  for (const char* name : {"network_id", "alias", "node_id", "text"}) {
    auto value = string_field(*body, name);
    // A field of blanks only is refused like a missing one, and what is kept is the trimmed value.
    if (!value || trimmed(*value).empty()) return reply_error(res, 400, "invalid_input");
    field[name] = trimmed(*value);
  }
  std::optional<std::string> request_id;
  // The id is optional, but once present it must be a string of 1 to 96 allowed characters; an
  // explicit null is refused too.
  if (body->contains("client_request_id")) {
    static const std::regex kRequestId("^[A-Za-z0-9._:-]{1,96}$");
    const Json& v = (*body)["client_request_id"];
    if (!v.is_string() || !std::regex_match(v.get<std::string>(), kRequestId))
      return reply_error(res, 400, "invalid_input");
    request_id = v.get<std::string>();
  }
  // Twelve turns pass, thirteen are refused.
  if (body->contains("turns") && (!(*body)["turns"].is_array() || (*body)["turns"].size() > 12))
    return reply_error(res, 400, "invalid_input");
  auto network = target_network(ctx, *who, field["network_id"], res);
  if (!network) return;
  if (!voice_realtime_offered(*network)) return reply_error(res, 404, "unsupported");
  HubStore& store = *ctx.store.load();
  auto node_id = store.node_id_of(*network, field["alias"]);
  if (!node_id) return reply_internal(res, node_id.error());
  const std::string& alias = field["alias"];

  std::string stream;
  // Questions are answered before the node comparison, so they get their sentences even when the
  // agent has moved.
  if (is_question(field["text"])) {
    stream += sse("sentence", Json{{"index", 0}, {"text", "这个问题我先口头回答。"}});
    stream += sse("sentence", Json{{"index", 1}, {"text", "需要动手时，请直接说出要做的事。"}});
    stream += sse("done", Json{{"model", "standin-voice"},
                               {"provider", "tessiva"},
                               {"sentences", 2},
                               {"dispatched", false},
                               {"task_id", nullptr}});
    res.set_content(stream, "text/event-stream");
    return;
  }
  // The agent is no longer where the call thinks it is: nothing is sent.
  if (!node_id->has_value() || **node_id != field["node_id"]) {
    stream += sse("dispatch_blocked", Json{{"error", "node_changed"}});
    stream += sse("done", Json{{"model", "standin-voice"},
                               {"provider", "tessiva"},
                               {"sentences", 0},
                               {"dispatched", false},
                               {"task_id", nullptr}});
    res.set_content(stream, "text/event-stream");
    return;
  }
  Json meta{{"source", "voice_realtime"}};
  if (request_id) meta["client_request_id"] = *request_id;
  // The values are positional and several neighbours are plain strings, so a swapped pair would
  // still compile.
  TaskSend send{*network,      who->user_id, alias,      who->username,
                field["text"], "normal",     request_id, Json::object()};
  send.fields["meta"] = meta;
  auto sent = store.send_task(send, kDedupeWindowMs);
  if (!sent) return reply_internal(res, sent.error());
  const TaskRecord& added = sent->task;
  // A replayed request skips the announcement, so listeners do not see the same task as new twice;
  // the caller still gets the full stream with the first task's id.
  if (!sent->duplicate) {
    Json event{{"type", "new_task"},
               {"task_id", added.task_id},
               {"network_id", *network},
               {"from_name", added.from_name},
               {"to_name", added.to_name},
               {"content", added.content},
               {"priority", added.priority},
               {"status", added.status},
               {"created_at", added.created_at}};
    if (request_id) event["client_request_id"] = *request_id;
    ctx.events.publish(StreamKind::network, *network, std::nullopt,
                       EventHub::frame(compact_json(event)));
  }
  auto status = store.session_status(*network, alias);
  if (!status) return reply_internal(res, status.error());
  // Only a status of exactly "offline" is reported as queued; an agent with no recorded status
  // counts as delivered.
  bool offline = status->has_value() && **status == "offline";
  stream += sse("sentence", Json{{"index", 0}, {"text", "好的，已交给 " + alias + "。"}});
  stream += sse("task_dispatched", Json{{"task_id", added.task_id},
                                        {"task", added.content},
                                        {"summary", added.content},
                                        {"alias", alias},
                                        {"node_id", **node_id},
                                        {"status", offline ? "queued" : "delivered"},
                                        {"idempotent_replay", sent->duplicate}});
  stream += sse("sentence", Json{{"index", 1}, {"text", "完成后我会告诉你。"}});
  // The count has to match the sentence events sent above, here indexes 0 and 1.
  stream += sse("done", Json{{"model", "standin-voice"},
                             {"provider", "tessiva"},
                             {"sentences", 2},
                             {"dispatched", true},
                             {"task_id", added.task_id}});
  res.set_content(stream, "text/event-stream");
}

}  // namespace

// The context is captured by reference and must live as long as the server can call the handler.
void add_voice_realtime_routes(httplib::Server& http, HubContext& ctx) {
  http.Post("/api/voice/realtime", [&ctx](const httplib::Request& req, httplib::Response& res) {
    handle_realtime(ctx, req, res);
  });
}

}  // namespace tessiva
