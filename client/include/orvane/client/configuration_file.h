// Where an application's connect configuration comes from: a file, a text it was given, or the
// runner's embedded default; and the bounded reading of the file. Checking the text's content belongs to
// the runner.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace OrvaneClient {

/// The most a configuration file may hold. A configuration of the most cameras a runner takes is a few
/// kilobytes; a file larger than this is not one (or is a device such as /dev/zero that never ends).
inline constexpr std::size_t MaxConfigurationBytes = 1024 * 1024;

/// The longest the reading of a configuration file may take: a pipe (`--config <(command)`, a FIFO) has
/// this long to deliver its content and close. A regular file is read at once.
inline constexpr std::chrono::seconds ConfigurationReadTimeout{10};

/// Where a connection's configuration comes from.
struct ConfigurationSource {
    std::string file;      ///< a file to read; empty when none is given
    std::string text;      ///< a configuration text
    bool hasText = false;  ///< `text` given (an empty text means the runner's default, too)
};

/// Returns the content of the configuration file at `path`. Throws ClientError "cannot read
/// configuration file 'PATH': REASON" for a path holding a NUL character, a folder, a file that cannot be
/// opened or read, one larger than MaxConfigurationBytes (read no further than that), and a pipe or
/// device that does not end within `timeout`.
[[nodiscard]] std::string readConfigurationFile(const std::string& path,
                                                std::chrono::milliseconds timeout = ConfigurationReadTimeout);

/// Returns where a JSON text first breaks strict JSON, as one line: "invalid JSON in ORIGIN at line L,
/// column C: REASON" (without " in ORIGIN" when `origin` is empty; lines and columns counted from 1, a
/// column in bytes), or an empty text when `text` is strict JSON. For the error line of a configuration the
/// runner refused as JSON: the runner is the judge, this only says where.
[[nodiscard]] std::string jsonErrorText(const std::string& text, const std::string& origin);

/// Returns "configuration file 'PATH'", the origin of a configuration read from a file.
[[nodiscard]] std::string configurationFileOrigin(const std::string& path);

/// Returns the origin of `source`'s text for `jsonErrorText`: the file's, or empty for a given text.
[[nodiscard]] std::string configurationOrigin(const ConfigurationSource& source);

/// Returns the configuration text of `source`: the file's content, the given text, or the empty text
/// that makes the runner use its embedded default. Throws what `readConfigurationFile` throws.
[[nodiscard]] std::string loadConfiguration(const ConfigurationSource& source);

}  // namespace OrvaneClient
