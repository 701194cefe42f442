// A network namespace of the test program's own with its loopback up, so that a device emulator bound to
// 127.0.0.1 and its standard port is reached by this program alone.
#pragma once

namespace OrvaneGstTest {

/// Moves the calling thread (and the threads and processes it starts afterwards) into a network
/// namespace of its own and brings its loopback interface up. Call before any other thread starts.
/// Returns false, changing nothing, where the process may not make one (no CAP_SYS_ADMIN): the tests
/// then share the machine's loopback, and CTest's resource lock keeps them to one emulator at a time.
bool enterPrivateLoopback() noexcept;

}  // namespace OrvaneGstTest
