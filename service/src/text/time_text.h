#pragma once

#include <chrono>
#include <string>

namespace hazeboard::service {

// "YYYY-MM-DD", as the replies write dates.
std::string DateText(std::chrono::sys_days date);

// "YYYY-MM-DD HH:MM:SS", as the readings file writes times.
std::string TimeText(std::chrono::sys_seconds at);

}  // namespace hazeboard::service
