// What runs for one served camera: orvanesrc with the camera's properties, the conversion its caps need
// and the RTP payloader of its encoding, and the check at start that the element can stream the camera.
// Sessions, clients and sharing belong to the RTSP server library.
#pragma once

#include <gst/gst.h>

#include <string>

#include "serve_options.h"

namespace OrvaneServe {

/// Returns the media's launch text (in parentheses, as the server library's factories take it) for a
/// camera whose orvanesrc gives `camera.caps`, payloaded as `pay0`. The source is named `src`; its
/// properties are set by `configureSource`. Raw video carries RGB and BGR as they are and grey as the Y
/// plane of I420 (RFC 4175 has no grey sampling); 16-bit grey keeps its upper 8 bits there.
[[nodiscard]] std::string mediaLaunch(const ServedCamera& camera);

/// Sets orvanesrc `source`'s properties for `camera`: runner name `runnerName`, configuration `config`
/// and the camera's id. Call while the element is in NULL.
void configureSource(GstElement* source, const std::string& runnerName, const std::string& config,
                     const ServedCamera& camera);

/// Starts orvanesrc on `camera` as far as fixing its caps (connected, prepared; no frame acquired), stops
/// it again, and returns the caps. Throws ClientError with the element's error and the reason the runner
/// logged meanwhile. Call on the main thread before the server runs.
[[nodiscard]] std::string probeCaps(const std::string& runnerName, const std::string& config,
                                    const ServedCamera& camera);

/// Tells whether `caps` is 16-bit grey, which raw video carries in 8 bits.
[[nodiscard]] bool isSixteenBitGrey(const std::string& caps);

}  // namespace OrvaneServe
