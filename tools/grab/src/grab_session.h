// One grab from start to summary numbers: connection, camera settings, acquisition with the tool's own
// triggers, stopping, and the runner's statistics. Parsing options and printing belong to main.
#pragma once

#include "grab_options.h"
#include "grab_report.h"
#include "interrupt_watch.h"

namespace OrvaneGrab {

/// Runs the grab `options` describe and returns what happened. Polls `interrupt` and, once it is
/// requested, stops every camera and returns the report of the frames so far (marked interrupted). The
/// runner is stopped, disconnected and disposed and every queued frame written (or failed) before it
/// returns, and likewise when it raises. An output folder the grab created and left empty (it failed, or
/// stored nothing) is removed again. Throws ToolError for bad input (an unknown camera, a file name
/// without a known image extension or a format that cannot hold a camera's frames, an output folder that
/// cannot be created or written, a file that exists) or a negative runner result (with the reason the
/// runner logged), and whatever the facade raises.
[[nodiscard]] GrabReport runGrab(const GrabOptions& options, const InterruptWatch& interrupt);

}  // namespace OrvaneGrab
