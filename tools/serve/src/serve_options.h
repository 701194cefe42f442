// What the command line asks of the server: where it listens, who it admits, which cameras it serves and
// how. Reading the command line belongs to main; acting on it to the camera server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "credentials.h"

namespace OrvaneServe {

/// How a camera's frames travel.
enum class Encoding {
    Raw,  ///< RTP raw video (RFC 4175): the camera's samples as they are (grey as the Y plane of I420)
    Vp8,  ///< VP8 for thin links; lossy
};

/// Returns "raw" or "vp8".
[[nodiscard]] const char* encodingName(Encoding encoding) noexcept;

/// One camera as the server serves it.
struct ServedCamera {
    std::string id;
    std::string path;  ///< the mount point, "/" and the id with every character but A-Z a-z 0-9 - . _ ~ escaped
    Encoding encoding = Encoding::Raw;
    std::string caps;  ///< the camera's caps as orvanesrc gives them, found when the server starts
};

/// Everything the server needs; the cameras are chosen and checked before it is made.
struct ServeOptions {
    std::string runnerPrefix = "orvane_serve";  ///< each acquisition's runner is named PREFIX-CAMERA-N
    std::string config;                         ///< the runner's configuration text
    std::vector<ServedCamera> cameras;
    std::string address = "127.0.0.1";
    std::string port = "8554";                  ///< "0": a free port the system picks
    std::vector<Credential> users;              ///< empty: no authentication (loopback only)
    std::string certificateFile;                ///< PEM certificate: rtsps; empty: plain rtsp
    std::string keyFile;                        ///< PEM private key; empty: in the certificate's file
    unsigned maxClientsPerCamera = 8;
    unsigned sessionTimeoutSeconds = 60;        ///< a session without a keep-alive for this long ends
};

}  // namespace OrvaneServe
