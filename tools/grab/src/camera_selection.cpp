// Which of the runner's cameras a command works on.
#include "camera_selection.h"

#include <algorithm>

#include "tool_error.h"

namespace OrvaneGrab {

// Filters the wanted ids against the listed ones, checking for an empty list first so that it
// fails even when no camera was asked for. An unknown id ends the selection with an error, never a
// partial result.
std::vector<std::string> selectCameras(const std::vector<std::string>& listed, const std::vector<std::string>& wanted) {
    if (listed.empty()) throw ToolError("the runner lists no cameras");
    if (wanted.empty()) return listed;
    std::vector<std::string> selected;
    for (const std::string& id : wanted) {
        if (std::find(listed.begin(), listed.end(), id) == listed.end()) {
            std::string names;
            for (const std::string& name : listed) names += (names.empty() ? "" : ", ") + name;
            throw ToolError("unknown camera '" + id + "' (the runner has: " + names + ")");
        }
        // Wanted ids b, a, b give b, a.
        if (std::find(selected.begin(), selected.end(), id) == selected.end()) selected.push_back(id);
    }
    return selected;
}

}  // namespace OrvaneGrab
