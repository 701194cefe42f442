// The server's authentication: the library's own (basic and digest, its challenges and checks), asking
// for credentials before anything else, so that a client without them learns nothing, not even which
// paths exist.
#pragma once

#include <gst/rtsp-server/rtsp-auth.h>

namespace OrvaneServe {

/// Returns a new GstRTSPAuth (the caller owns the reference) that answers every request without valid
/// credentials with 401 and the library's challenge, before the path is looked up; past that, it
/// checks as the library's own does (a known path without access is 404 there, too).
[[nodiscard]] GstRTSPAuth* newAuthenticatingAuth();

}  // namespace OrvaneServe
