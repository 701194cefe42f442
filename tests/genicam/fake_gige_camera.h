// The fake GigE Vision camera the tests start and stop themselves: Aravis' device emulator
// (arv-fake-gv-camera-0.8) on loopback, controlled and streamed over UDP like a real camera.
#pragma once

#include <string>

#include <sys/types.h>

namespace OrvaneGenicamTest {

/// Holds the JSON camera entry that reaches the fake camera by its address.
inline constexpr char FakeGigEEntry[] = R"({"kind": "genicam", "id": "gige", "address": "127.0.0.1"})";

/// Runs the emulator on 127.0.0.1 for its lifetime. It binds the standard control port, so only one
/// may run at a time on the machine (the tests that use it hold one CTest resource lock).
class FakeGigECamera {
public:
    /// Starts the emulator, dropping `lostPerThousand` of its stream packets, and waits (a few seconds at
    /// most) until its control port is bound; raises std::runtime_error when it cannot be started.
    explicit FakeGigECamera(int lostPerThousand = 0);
    /// Ends the emulator if it still runs.
    ~FakeGigECamera();
    FakeGigECamera(const FakeGigECamera&) = delete;
    FakeGigECamera& operator=(const FakeGigECamera&) = delete;

    /// Kills the emulator at once, as a pulled cable or a crash would end the device.
    void kill();

private:
    pid_t mPid = -1;
};

}  // namespace OrvaneGenicamTest
