#pragma once

namespace hazeboard::service::test {

// The most memory the process has held in RAM so far, in KiB.
long PeakResidentKib();

}  // namespace hazeboard::service::test
