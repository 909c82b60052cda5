/*
 * Always yields an empty flag list on Linux.
 */
#include "feed/installed_feed.h"

namespace hazeboard::service {

std::vector<std::string> InstalledFeedFlags() { return {}; }

}  // namespace hazeboard::service
