// Which of the runner's cameras an application works on.
#include "orvane/client/camera_choice.h"

#include <algorithm>

#include "orvane/client/result_check.h"

namespace OrvaneClient {

std::vector<std::string> selectCameras(const std::vector<std::string>& listed, const std::vector<std::string>& wanted) {
    if (listed.empty()) throw ClientError("the runner lists no cameras");
    if (wanted.empty()) return listed;
    std::vector<std::string> selected;
    for (const std::string& id : wanted) {
        if (std::find(listed.begin(), listed.end(), id) == listed.end()) {
            std::string names;
            for (const std::string& name : listed) names += (names.empty() ? "" : ", ") + name;
            throw ClientError("unknown camera '" + id + "' (the runner has: " + names + ")");
        }
        if (std::find(selected.begin(), selected.end(), id) == selected.end()) selected.push_back(id);
    }
    return selected;
}

std::string chooseCamera(const std::vector<std::string>& listed, const std::string& wanted) {
    if (wanted.empty()) return selectCameras(listed, {}).front();
    return selectCameras(listed, {wanted}).front();
}

}  // namespace OrvaneClient
