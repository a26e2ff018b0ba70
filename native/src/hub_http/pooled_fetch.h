// Bodies of the commands `pooled_fetch` (JSON argument `request`) and
// `pooled_fetch_bin` (raw frame body). Both answer the reply frame bytes or
// one error text beginning "pooled_fetch/not_sent: " (the request certainly
// did not reach the Hub) or "pooled_fetch/maybe_sent: ".
//
// `done` runs exactly once: on the shared client's I/O thread, or on the
// calling thread when the request is refused before it is submitted. The
// caller posts the answer to the main loop. Calls never block.
#pragma once

#include "common/unique_function.h"
#include "hub_http/fetch_request.h"
#include "hub_http/hub_http_client.h"

#include <string>
#include <string_view>

namespace ravo::hub_http {

using PooledFetchCompletion = UniqueFunction<void(Result<std::string>)>;

// `pooled_fetch_bin` invoked with JSON arguments answers this.
inline constexpr std::string_view kPooledFetchBinNeedsRawBody =
    "pooled_fetch/not_sent: pooled_fetch_bin requires raw binary IPC body";

// `pooled_fetch`: the command layer has read `request` (a HubFetchRequest).
void pooled_fetch_json(FetchRequest request, PooledFetchCompletion done);

// `pooled_fetch_bin`: `frame` is the raw invoke body.
void pooled_fetch_frame(std::string frame, PooledFetchCompletion done);

// Both, against a given slot (tests use their own).
void execute_pooled_fetch(HubHttpClientSlot& slot, FetchRequest request,
                          PooledFetchCompletion done);

}  // namespace ravo::hub_http
