// The serving process: environment, start order, signals and exit codes.
//
// Start order: parse everything; (main has already blocked SIGTERM, SIGINT
// and SIGHUP before any thread exists); log; bind (exit 98 on failure,
// database untouched); serve with /health not ok; open, check and migrate the
// database; create the uploads directory; write the ready file and log
// "ready". A sigwait thread turns SIGTERM and SIGINT into a clean stop.
#pragma once

#include "common/result.h"
#include "knobs.h"

#include <string>

namespace tessiva {

struct ServeOptions {
  std::string host;
  int port = 0;
  std::string db_path;
  std::string uploads_dir;
  bool dev_open = false;
  bool auth_token_present = false;
  std::string hub_version;
  Knobs knobs;
};

// Reads HOST, PORT, TESSIVA_DB, TESSIVA_UPLOADS_DIR, TESSIVA_DEV_OPEN,
// TESSIVA_AUTH_TOKEN and the knobs. An error means exit status 2.
ravo::Result<ServeOptions> read_serve_options(const std::string& hub_version);

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread (and so in every
// thread started later) and ignores SIGPIPE and SIGHUP.
void block_stop_signals();

// Serves until a stop signal; returns the exit status.
int run_serve(const ServeOptions& options);

}  // namespace tessiva
