/*
 * Connects the routes to the transport, which calls them for each request.
 */
#include "http/http_service.h"

#include <utility>

namespace hazeboard::service {

// routes_ is declared before server_, so it exists before the handler can run.
HttpService::HttpService(const DataSource& data, ServiceSettings settings, const Feed* feed)
    : routes_(data, settings, feed),
      server_([this](const Request& request) { return routes_.Answer(request); },
              {settings.threads, kMaxConnections, std::move(settings.trustedProxy)}) {}

}  // namespace hazeboard::service
