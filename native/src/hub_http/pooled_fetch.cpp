/*
 * Submits a fetch, given as a request or as a binary frame, to the client held in a slot. The two
 * shared entry points end in execute_pooled_fetch. A frame that cannot be decoded, or a slot
 * holding an error text instead of a client, answers done on the calling thread and returns before
 * anything is submitted.
 */
#include "hub_http/pooled_fetch.h"

#include "hub_http/http_failure.h"
#include "hub_http/pooled_fetch_frame.h"

namespace ravo::hub_http {

void execute_pooled_fetch(HubHttpClientSlot& slot, FetchRequest request,
                          PooledFetchCompletion done) {
  const HubHttpClientSlotValue& value = slot.get();
  if (const auto* failure = std::get_if<std::string>(&value)) {
    return done(Error::format("{}{}", kNotSentPrefix, *failure));
  }
  std::get<std::shared_ptr<HubHttpClient>>(value)->execute_pooled_fetch(std::move(request),
                                                                        std::move(done));
}

void pooled_fetch_json(FetchRequest request, PooledFetchCompletion done) {
  execute_pooled_fetch(shared_hub_http_client_slot(), std::move(request), std::move(done));
}

void pooled_fetch_frame(std::string frame, PooledFetchCompletion done) {
  auto request = decode_request_frame(std::move(frame));
  if (!request) return done(request.release_error());
  execute_pooled_fetch(shared_hub_http_client_slot(), std::move(request).value(), std::move(done));
}

}  // namespace ravo::hub_http
