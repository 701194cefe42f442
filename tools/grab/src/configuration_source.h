// Where the connection's configuration text comes from: a file, the command line, or the runner's
// embedded default. Checking the text's content belongs to the runner.
#pragma once

#include <string>

namespace OrvaneGrab {

/// The configuration options every subcommand takes.
struct ConfigurationSource {
    std::string file;      ///< --config FILE, empty when not given
    std::string text;      ///< --config-text JSON
    bool hasText = false;  ///< --config-text given (an empty text is the default, too)
};

/// Returns the configuration text: the file's content, the given text, or the empty text that makes the
/// runner use its embedded default. Throws ToolError naming the file when it cannot be read, and for a
/// path that holds a NUL character.
[[nodiscard]] std::string loadConfiguration(const ConfigurationSource& source);

}  // namespace OrvaneGrab
