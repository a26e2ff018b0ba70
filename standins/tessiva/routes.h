// The route groups of the stand-in Hub, one file each.
#pragma once

#include "hub_server.h"

#include <httplib.h>

namespace tessiva {

void add_health_route(httplib::Server& http, HubContext& ctx);
// register, login, me, tokens, node-token
void add_account_routes(httplib::Server& http, HubContext& ctx);
// POST /api/auth/password
void add_password_routes(httplib::Server& http, HubContext& ctx);
// the signed-in sessions: list, revoke one, revoke the others; the test
// route that sets a token's times
void add_session_routes(httplib::Server& http, HubContext& ctx);
// the avatar: set, upload, and the uploaded pictures
void add_avatar_routes(httplib::Server& http, HubContext& ctx);
// the caller's networks, members, member grants, agent groups, admin-created users
void add_member_routes(httplib::Server& http, HubContext& ctx);
// POST /mcp (report_status)
void add_mcp_routes(httplib::Server& http, HubContext& ctx);
// status, nodes
void add_network_routes(httplib::Server& http, HubContext& ctx);
// node settings, audits, machines, people's grants, the permission report
void add_node_access_routes(httplib::Server& http, HubContext& ctx);
// task lists and details, task events, queue operations, recall, live flow,
// and the test route that moves a task along
void add_task_routes(httplib::Server& http, HubContext& ctx);
// the network's voice configuration, its handed-out credentials; the test
// route setting the snapshot's flags and grants
void add_voice_routes(httplib::Server& http, HubContext& ctx);
// whether the test route turned the realtime voice endpoint on for a network
bool voice_realtime_offered(const std::string& network);
// POST /api/voice/realtime (an event stream of sentences and the dispatch)
void add_voice_realtime_routes(httplib::Server& http, HubContext& ctx);
// GET and PUT /api/voice/models: the administrators' voice page
void add_voice_panel_routes(httplib::Server& http, HubContext& ctx);
// POST /api/task, /api/voice/tasks and /api/voice/control
void add_task_send_routes(httplib::Server& http, HubContext& ctx);
// task-board projects: list, create, read, change (before any route that
// takes /api/requirements/{id})
void add_project_routes(httplib::Server& http, HubContext& ctx);
// task-board tag catalog, its operations and tag creation
void add_tag_routes(httplib::Server& http, HubContext& ctx);
// host supervisors: list, register, heartbeat
void add_supervisor_routes(httplib::Server& http, HubContext& ctx);
// the network's subscription accounts: list, clear one; the test route
// standing in for the nodes' reports
void add_subscription_routes(httplib::Server& http, HubContext& ctx);
// the Studio's production feed and dispatch check; the test seeding route
void add_studio_routes(httplib::Server& http, HubContext& ctx);
// the two event streams and the test publishing route
void add_event_routes(httplib::Server& http, HubContext& ctx);
void add_message_routes(httplib::Server& http, HubContext& ctx);
// scheduled tasks, their runs, run-now and purge
void add_schedule_routes(httplib::Server& http, HubContext& ctx);
// people, direct messages; test routes for presence and departments
void add_people_routes(httplib::Server& http, HubContext& ctx);
// chat groups and department groups, only with the "chat_groups" capability
void add_chat_group_routes(httplib::Server& http, HubContext& ctx);
// storage settings, presign/complete of direct uploads, direct download
// descriptors; the test route listing uploads
void add_upload_routes(httplib::Server& http, HubContext& ctx);
// the Hub's own files: multipart upload, authorised download (GET, HEAD)
void add_file_routes(httplib::Server& http, HubContext& ctx);
// {ok, name, mime, size} of a Hub-stored file in one of `networks`, or none.
std::optional<Json> hub_file_metadata(HubContext& ctx, const std::string& file_id,
                                      const std::vector<std::string>& networks);
// the task board: rows, changes, events, stats and people; test routes that
// change a row as another actor and create many rows
void add_requirement_routes(httplib::Server& http, HubContext& ctx);
void add_requirement_event_routes(httplib::Server& http, HubContext& ctx);
// the board's completion statistics in the caller's time zone
void add_requirement_stats_routes(httplib::Server& http, HubContext& ctx);
// Whether /health lists the capability (TESSIVA_STANDIN_CAPABILITIES).
bool capability_enabled(const HubContext& ctx, std::string_view name);
bool chat_groups_enabled(const HubContext& ctx);
// A message's attachments as stored, or none when malformed.
std::optional<Json> read_attachments(const nlohmann::json& body);
// the department tree, agent placement and the people directory
void add_org_routes(httplib::Server& http, HubContext& ctx);
// the agent nodes of a department and of the departments below it
void add_department_node_routes(httplib::Server& http, HubContext& ctx);
// token usage: ranking, models, windows, series; the test route recording usage
void add_usage_routes(httplib::Server& http, HubContext& ctx);
// the decision assistant: settings, advice; the test route queueing an advice
void add_decision_routes(httplib::Server& http, HubContext& ctx);
// What a user stream's first event says of the decision plugin for `who`.
Json decision_stream_fields(HubContext& ctx, const Principal& who, const std::string& network);
// the agents' team tree and each agent's team
void add_team_routes(httplib::Server& http, HubContext& ctx);
// the skills catalogue, its review, and installing skills on nodes
void add_skill_routes(httplib::Server& http, HubContext& ctx);
// PUT /api/secrets/{key}: storing a vault value
void add_vault_write_routes(httplib::Server& http, HubContext& ctx);
// forking a source node's session, its directory, creating a node from it
void add_session_source_routes(httplib::Server& http, HubContext& ctx);
// node creation: the create requests' read-back; test routes seeding a daemon
// and setting a request's status
void add_node_create_routes(httplib::Server& http, HubContext& ctx);
// the read-back of node lifecycle requests; the test route that sets their status
void add_node_lifecycle_routes(httplib::Server& http, HubContext& ctx);
// the one-click Codex install on a daemon: start, recheck, read (before the
// node routes that take /api/nodes/{id})
void add_runtime_install_routes(httplib::Server& http, HubContext& ctx);
// the session control of OpenCode nodes: enqueue a state read or a
// background request, read one back
void add_session_control_routes(httplib::Server& http, HubContext& ctx);
// side questions: capability, list, create, read, the card actions; test
// routes that move an attempt and override the capability
void add_side_thread_routes(httplib::Server& http, HubContext& ctx);
// the needs-you snapshot; the test route seeding it
void add_needs_you_routes(httplib::Server& http, HubContext& ctx);
// Codex and Grok device sign-ins of a node's runtime (before the node
// settings, which take every other /api/nodes/{id}/... path); the test route
// that finishes a sign-in
void add_runtime_login_routes(httplib::Server& http, HubContext& ctx);
// An OpenCode V2 node's own providers, managed through relayed requests
// (before the node settings, as the sign-ins); the test route that scripts
// how the node answers.
void add_opencode_v2_provider_routes(httplib::Server& http, HubContext& ctx);
// Test-only: seeding the permission report's counts, and the counts of a
// network as the report route shows them ({mode, nodes: {node_id: counts}}).
void add_permission_report_routes(httplib::Server& http, HubContext& ctx);
Json permission_report_counts(const std::string& network_id);
// Test-only: status rows, node fields and shared networks.
void add_standin_world_routes(httplib::Server& http, HubContext& ctx);
// Test-only (TESSIVA_STANDIN_TEST_API=1): fault rules and the request log.
void add_standin_fault_routes(httplib::Server& http, HubContext& ctx);
// Before routing: logs the request and, when a fault rule matches a request
// the route would accept, answers it the rule's way. Returns whether it answered.
bool apply_standin_fault(HubContext& ctx, const httplib::Request& req, httplib::Response& res);
// After routing, before the reply is written: a renaming rule's change of
// the route's reply, and the final status of the request apply_standin_fault
// logged, so that a client that has its answer finds it.
void note_standin_status(HubContext& ctx, const httplib::Request& req, httplib::Response& res);

}  // namespace tessiva
