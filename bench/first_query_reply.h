#pragma once

#include <string>

#include "support/loopback_server.h"

namespace hazeboard::bench {

// The loopback server's reply to the first query and to its bare-GET anchor.
inline test::ScriptedReply FirstQueryReply() {
  return {test::HttpReply(
      "200 OK", "Content-Type: application/json; charset=utf-8\r\n",
      R"({"errNum":0,"errMsg":"success","retData":{"city":"北京","time":"2026-12-15 14:00:00",)"
      R"("aqi":"85","level":"良","core":"PM10"}})")};
}

}  // namespace hazeboard::bench
