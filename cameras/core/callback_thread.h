// Which runner, if any, the calling thread delivers frames for: the runners refuse the calls that would
// wait for an acquisition thread when they are made on one. Starting and ending those threads belongs to
// the cameras.
#pragma once

namespace OrvaneCameras {

/// Marks the calling thread as an acquisition thread of runner `owner` for the mark's lifetime. Made on
/// the acquisition thread itself, at the top of its body.
class CallbackThreadMark {
public:
    /// Marks the calling thread as delivering frames for `owner`.
    explicit CallbackThreadMark(const void* owner) noexcept;
    /// Clears the mark.
    ~CallbackThreadMark();
    CallbackThreadMark(const CallbackThreadMark&) = delete;
    CallbackThreadMark& operator=(const CallbackThreadMark&) = delete;
};

/// Tells whether the calling thread is an acquisition thread of runner `owner` (and so may be inside its
/// callback). Safe on any thread.
[[nodiscard]] bool isCallbackThreadOf(const void* owner) noexcept;

/// Tells whether the calling thread is an acquisition thread of any runner of this library. The rule
/// that keeps callbacks free of deadlocks: such a thread never waits for an acquisition thread (its own
/// or another runner's), since two callbacks waiting for each other's threads would wait for ever.
/// Safe on any thread.
[[nodiscard]] bool isCallbackThread() noexcept;

}  // namespace OrvaneCameras
