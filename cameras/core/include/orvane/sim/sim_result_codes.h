// The result codes' header under the runner library's earlier name: forwards to orvane/cameras/result_codes.h
// and keeps the earlier names for one release (see CHANGELOG.md). New code includes the new header.
#pragma once

#include "orvane/cameras/result_codes.h"

namespace OrvaneSim {
using namespace OrvaneCameras;
/// The result codes' earlier name.
using SimResult = OrvaneCameras::ResultCode;
}  // namespace OrvaneSim
