// The fake GigE Vision camera the tests start and stop themselves: Aravis' device emulator
// (arv-fake-gv-camera-0.8) on loopback, controlled and streamed over UDP like a real camera.
#pragma once

#include <string>

#include <sys/types.h>

namespace OrvaneGenicamTest {

/// Holds the JSON camera entry that reaches the fake camera by its address.
inline constexpr char FakeGigEEntry[] = R"({"kind": "genicam", "id": "gige", "address": "127.0.0.1"})";

/// Moves the calling process, before it starts any thread, into a network namespace of its own with
/// its loopback up: there the emulator's standard control port on 127.0.0.1 is free whatever else runs
/// on the machine (another emulator, a camera program), and nothing outside sees the tests' packets.
/// Root (or CAP_SYS_ADMIN) gets a namespace directly; anyone else through a user namespace of their own,
/// where the kernel allows it. Returns false with the reason in `reason` when neither works; the
/// process then stays on the machine's loopback, and the emulator needs the port free there.
[[nodiscard]] bool enterOwnNetwork(std::string& reason);

/// Runs the emulator on 127.0.0.1 for its lifetime. It binds the standard control port, so only one
/// may run at a time in a network (the tests that use it hold one CTest resource lock, and each test
/// process has a network of its own: enterOwnNetwork).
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
    /// Stops the emulator (SIGSTOP), as a frozen device: it neither streams nor answers until `resume`.
    void pause();
    /// Lets a paused emulator go on (SIGCONT).
    void resume();

private:
    pid_t mPid = -1;
};

}  // namespace OrvaneGenicamTest
