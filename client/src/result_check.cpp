// The client layer's error lines for a runner's negative results, with the names from the runner
// library's table.
#include "orvane/client/result_check.h"

#include <string_view>

#include "orvane/cameras/result_codes.h"

namespace OrvaneClient {

std::vector<ResultCodeEntry> resultCodeTable() {
    // The table's codes run down from 0 without a gap; the first number without a name ends it, so a
    // code the runner library adds is in every front end's table with the next build.
    std::vector<ResultCodeEntry> table;
    for (std::int32_t code = 0; std::string_view(OrvaneCameras::resultName(code)) != "Unknown"; --code) {
        table.push_back({code, OrvaneCameras::resultName(code)});
    }
    return table;
}

std::string resultCodeName(std::int32_t code) {
    const std::string name = OrvaneCameras::resultName(code);
    return name == "Unknown" ? std::string() : name;
}

std::string cameraSubject(const std::string& cameraId) { return "camera '" + cameraId + "'"; }

std::string runnerSubject(const std::string& runnerName) { return "runner '" + runnerName + "'"; }

std::string failureText(const std::string& operation, const std::string& subject, std::int32_t result,
                        const std::string& reason) {
    std::string message = operation;
    if (!subject.empty()) message += " of " + subject;
    const std::string name = resultCodeName(result);
    const std::string code = "result code " + std::to_string(result);
    message += " failed: ";
    if (!reason.empty()) {
        message += oneLine(reason) + " (" + (name.empty() ? code : name + ", " + code) + ")";
    } else {
        message += name.empty() ? code : name + " (" + code + ")";
    }
    return message;
}

std::int32_t checkResult(std::int32_t result, const std::string& operation, const std::string& subject,
                         const std::string& reason) {
    if (result >= 0) return result;
    throw ResultError(failureText(operation, subject, result, reason), result);
}

std::string oneLine(const std::string& text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (i + 1 < text.size()) line += "; ";
    }
    return line;
}

}  // namespace OrvaneClient
