// Which runner, if any, the calling thread delivers frames for: the runner refuses the calls that would
// wait for the very thread making them. Starting and ending those threads belongs to the camera.
#pragma once

namespace OrvaneSim {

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

}  // namespace OrvaneSim
