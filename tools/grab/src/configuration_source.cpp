// Where the connection's configuration text comes from.
#include "configuration_source.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <filesystem>

#include "tool_error.h"

namespace OrvaneGrab {

std::string loadConfiguration(const ConfigurationSource& source) {
    if (source.hasText) return source.text;
    if (source.file.empty()) return {};
    // The system would read the path only up to the NUL, and open another file.
    if (source.file.find('\0') != std::string::npos) throw ToolError("the configuration file's path holds a NUL character");
    std::error_code error;
    if (std::filesystem::is_directory(source.file, error)) {
        throw ToolError("cannot read configuration file '" + source.file + "': it is a folder");
    }
    std::ifstream in(source.file, std::ios::binary);
    if (!in) {
        throw ToolError("cannot read configuration file '" + source.file + "': " + std::strerror(errno));
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) throw ToolError("cannot read configuration file '" + source.file + "': read error");
    return content.str();
}

}  // namespace OrvaneGrab
