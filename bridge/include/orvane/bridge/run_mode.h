// The managed run mode, numbered like the runner library's.
#pragma once

#include <cstdint>

namespace OrvaneIFCli {

/// How a camera acquires. Values outside the three members pass through the bridge unchanged.
enum class RunMode : std::int32_t {
    CONTINUOUS = 0,
    SW_TRIGGER = 1,
    HW_TRIGGER = 2,
};

}  // namespace OrvaneIFCli
