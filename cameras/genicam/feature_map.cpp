// Reading and writing GenICam features by node type, for the settings document, setCameraSetting,
// prepareGrab and hookCommand.
#include "feature_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace OrvaneCameras {
namespace {

// Written first, in this order: each may change the limits of those after it.
constexpr const char* OrderedFeatures[] = {"BinningHorizontal", "BinningVertical", "DecimationHorizontal",
                                           "DecimationVertical", "PixelFormat", "Width", "Height",
                                           "OffsetX", "OffsetY"};

// The categories readMainFeatures walks. Features the device lists elsewhere stay out of its
// document.
constexpr const char* MainCategories[] = {"DeviceControl", "ImageFormatControl", "AcquisitionControl",
                                          "AnalogControl"};

// Tells a device that gave no answer from one that answered with a refusal. The domain is compared
// first because GLib error codes only have meaning within their domain: the same number elsewhere
// is another error. Null counts as no silence, which readOne relies on for a feature that is
// unavailable without an error.
bool isSilence(const GError* failure) noexcept {
    return failure != nullptr && failure->domain == ARV_DEVICE_ERROR &&
           (failure->code == ARV_DEVICE_ERROR_TIMEOUT || failure->code == ARV_DEVICE_ERROR_NOT_CONNECTED);
}

// Consumes `failure`: the text is copied before the error is freed, so the pointer is dead
// afterwards. Callers that also need isSilence must ask it first, as writeOne does.
std::string takeMessage(GError* failure) {
    std::string message = failure != nullptr ? failure->message : "unknown error";
    if (failure != nullptr) g_error_free(failure);
    return message;
}

// Aravis takes names and texts as C strings, which end at a NUL: "Width\0junk" would be Width.
bool holdsNul(const std::string& text) noexcept { return text.find('\0') != std::string::npos; }

// Returns null for a name with a NUL, a name the device lacks and a node that is no feature, so
// callers have one case to test. The node still belongs to the device: no reference is taken and
// none may be released.
ArvGcFeatureNode* featureNode(ArvDevice* device, const std::string& name) {
    if (holdsNul(name)) return nullptr;
    ArvGcNode* node = arv_device_get_feature(device, name.c_str());
    return node != nullptr && ARV_IS_GC_FEATURE_NODE(node) ? ARV_GC_FEATURE_NODE(node) : nullptr;
}

// Checks what can be told without writing: the name, the node's availability and access, and the
// JSON type. Ranges and enumeration entries are left to writeOne, because they may change as
// earlier features of the same set are written.
bool checkOne(ArvGcFeatureNode* node, const std::string& name, const Json::Value& value, std::string& error) {
    // Comes before the null test, since featureNode also returns null for such a name and the
    // message would otherwise be just "unknown".
    if (holdsNul(name)) {
        error = "feature '" + name + "': the name holds a NUL character";
        return false;
    }
    if (node == nullptr) {
        error = "feature '" + name + "': unknown";
        return false;
    }
    GError* failure = nullptr;
    const bool available = arv_gc_feature_node_is_available(node, &failure) != FALSE;
    if (failure != nullptr || !available) {
        error = "feature '" + name + "': not available" + (failure != nullptr ? ": " + takeMessage(failure) : "");
        return false;
    }
    if (ARV_IS_GC_COMMAND(node)) {
        error = "feature '" + name + "': a command, executed through hookCommand";
        return false;
    }
    if (arv_gc_feature_node_get_actual_access_mode(node) == ARV_GC_ACCESS_MODE_RO) {
        error = "feature '" + name + "': read-only";
        return false;
    }
    bool fits = false;
    if (ARV_IS_GC_ENUMERATION(node) || ARV_IS_GC_STRING(node)) {
        fits = value.isString();
    } else if (ARV_IS_GC_BOOLEAN(node)) {
        fits = value.isBool();
    } else if (ARV_IS_GC_INTEGER(node)) {
        // JsonCpp goes by value here, not spelling: 640 and 640.0 both fit an integer feature,
        // 640.5 does not.
        fits = value.isInt64();
    } else if (ARV_IS_GC_FLOAT(node)) {
        // isDouble also accepts whole numbers, so 30 fits a float feature. Finiteness has to be
        // settled here: a NaN compares false with both limits and would pass writeOne's range
        // test.
        fits = value.isDouble() && std::isfinite(value.asDouble());
    } else {
        error = "feature '" + name + "': not a value feature";
        return false;
    }
    if (!fits) {
        const char* expected = ARV_IS_GC_ENUMERATION(node) ? "an enumeration entry name"
                               : ARV_IS_GC_STRING(node)    ? "a text"
                               : ARV_IS_GC_BOOLEAN(node)   ? "true or false"
                               : ARV_IS_GC_INTEGER(node)   ? "an integer"
                                                           : "a number";
        error = "feature '" + name + "': expected " + expected;
        return false;
    }
    if (value.isString() && holdsNul(value.asString())) {
        error = "feature '" + name + "': the text holds a NUL character";
        return false;
    }
    return true;
}

// Expects a node and value that checkOne accepted: `node` is not tested for null, and the last
// branch takes whatever is left to be a float. `silent` is assigned only when Aravis reports an
// error, so the caller must initialise it.
bool writeOne(ArvGcFeatureNode* node, const std::string& name, const Json::Value& value, std::string& error,
              bool& silent) {
    GError* failure = nullptr;
    if (ARV_IS_GC_ENUMERATION(node)) {
        const std::string entry = value.asString();
        guint count = 0;
        // Asks for the entries available now, after the features written earlier in the set. Only
        // the array is ours to free; the strings in it belong to the node. A null or empty list
        // leaves `known` false and refuses the value.
        const char** entries = arv_gc_enumeration_dup_available_string_values(ARV_GC_ENUMERATION(node), &count, nullptr);
        bool known = false;
        for (guint index = 0; index < count && entries != nullptr; ++index) known = known || entry == entries[index];
        g_free(entries);
        if (!known) {
            error = "feature '" + name + "': '" + entry + "' is not one of its available entries";
            return false;
        }
        arv_gc_enumeration_set_string_value(ARV_GC_ENUMERATION(node), entry.c_str(), &failure);
    } else if (ARV_IS_GC_STRING(node)) {
        arv_gc_string_set_value(ARV_GC_STRING(node), value.asString().c_str(), &failure);
    } else if (ARV_IS_GC_BOOLEAN(node)) {
        arv_gc_boolean_set_value(ARV_GC_BOOLEAN(node), value.asBool() ? TRUE : FALSE, &failure);
    } else if (ARV_IS_GC_INTEGER(node)) {
        ArvGcInteger* integer = ARV_GC_INTEGER(node);
        const gint64 number = value.asInt64();
        // The limits are read just before the write, so they reflect what was written before. With
        // limits 16 to 640, a Width of 700 is refused as "700 outside 16 to 640" and never sent;
        // 16 and 640 themselves pass.
        const gint64 low = arv_gc_integer_get_min(integer, nullptr);
        const gint64 high = arv_gc_integer_get_max(integer, nullptr);
        if (number < low || number > high) {
            error = "feature '" + name + "': " + std::to_string(number) + " outside " + std::to_string(low) + " to " +
                    std::to_string(high);
            return false;
        }
        arv_gc_integer_set_value(integer, number, &failure);
    } else {
        ArvGcFloat* real = ARV_GC_FLOAT(node);
        const double number = value.asDouble();
        const double low = arv_gc_float_get_min(real, nullptr);
        const double high = arv_gc_float_get_max(real, nullptr);
        if (number < low || number > high) {
            error = "feature '" + name + "': " + std::to_string(number) + " outside " + std::to_string(low) + " to " +
                    std::to_string(high);
            return false;
        }
        arv_gc_float_set_value(real, number, &failure);
    }
    if (failure != nullptr) {
        // Must precede takeMessage, which frees the error.
        silent = isSilence(failure);
        error = "feature '" + name + "': " + takeMessage(failure);
        return false;
    }
    return true;
}

// Returns false when the device did not answer.
bool readOne(ArvGcFeatureNode* node, const char* name, Json::Value& document) {
    // Commands have no value to read, and a category is a group of features; skipping it also
    // means nested categories are not descended into.
    if (ARV_IS_GC_COMMAND(node) || ARV_IS_GC_CATEGORY(node)) return true;
    if (arv_gc_feature_node_get_actual_access_mode(node) == ARV_GC_ACCESS_MODE_WO) return true;
    GError* failure = nullptr;
    if (!arv_gc_feature_node_is_available(node, &failure) || failure != nullptr) {
        // An unavailable feature is left out of the document, yet counts as answered unless the
        // error was a silence.
        const bool answered = !isSilence(failure);
        if (failure != nullptr) g_error_free(failure);
        return answered;
    }
    // A failed read may still hand back Aravis' own buffer, unterminated: a text is taken only once the
    // read is known to have succeeded.
    Json::Value value;
    const char* text = nullptr;
    if (ARV_IS_GC_ENUMERATION(node)) {
        text = arv_gc_enumeration_get_string_value(ARV_GC_ENUMERATION(node), &failure);
    } else if (ARV_IS_GC_STRING(node)) {
        text = arv_gc_string_get_value(ARV_GC_STRING(node), &failure);
    } else if (ARV_IS_GC_BOOLEAN(node)) {
        value = arv_gc_boolean_get_value(ARV_GC_BOOLEAN(node), &failure) != FALSE;
    } else if (ARV_IS_GC_INTEGER(node)) {
        value = static_cast<Json::Int64>(arv_gc_integer_get_value(ARV_GC_INTEGER(node), &failure));
    } else if (ARV_IS_GC_FLOAT(node)) {
        value = arv_gc_float_get_value(ARV_GC_FLOAT(node), &failure);
    } else {
        return true;
    }
    if (failure != nullptr) {
        const bool answered = !isSilence(failure);
        g_error_free(failure);
        return answered;
    }
    // The JSON value copies the text, so nothing in the document points into Aravis' memory.
    if (text != nullptr) value = text;
    document[name] = value;
    return true;
}

}  // namespace

// Narrower than OrderedFeatures: the offsets are absent, as they move the image region without
// changing a frame's size or pixel format.
bool isLayoutFeature(const std::string& name) noexcept {
    return name == "Width" || name == "Height" || name == "PixelFormat" || name == "BinningHorizontal" ||
           name == "BinningVertical" || name == "DecimationHorizontal" || name == "DecimationVertical";
}

// Run on the whole set before writeFeatureSet, so that a wrong name or type in one entry is found
// before any other entry is written. An empty object passes.
bool checkFeatureSet(ArvDevice* device, const Json::Value& features, std::string& error) {
    if (!features.isObject()) {
        error = "expected an object of GenICam feature names and values";
        return false;
    }
    for (const std::string& name : features.getMemberNames()) {
        if (!checkOne(featureNode(device, name), name, features[name], error)) return false;
    }
    return true;
}

// Needs a set that checkFeatureSet accepted for this device. It stops at the first failure and
// does not undo the features already written.
bool writeFeatureSet(ArvDevice* device, const Json::Value& features, std::string& error, bool& silent) {
    std::vector<std::string> names;
    for (const char* name : OrderedFeatures) {
        if (features.isMember(name)) names.emplace_back(name);
    }
    // Appends the rest after the ordered ones, without repeating any. For OffsetX, Gain and Width
    // the result is Width, OffsetX, Gain.
    for (const std::string& name : features.getMemberNames()) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    }
    for (const std::string& name : names) {
        if (!writeOne(featureNode(device, name), name, features[name], error, silent)) return false;
    }
    return true;
}

// `silent` is only ever set to true here, so the caller must start it at false.
Json::Value readMainFeatures(ArvDevice* device, bool& silent) {
    Json::Value document(Json::objectValue);
    for (const char* category : MainCategories) {
        ArvGcNode* node = arv_device_get_feature(device, category);
        if (node == nullptr || !ARV_IS_GC_CATEGORY(node)) continue;
        // The list belongs to the category node and is not freed here.
        for (const GSList* item = arv_gc_category_get_features(ARV_GC_CATEGORY(node)); item != nullptr;
             item = item->next) {
            const char* name = static_cast<const char*>(item->data);
            ArvGcFeatureNode* feature = featureNode(device, name);
            if (feature != nullptr && !readOne(feature, name, document)) {
                // One silence ends the whole read, as each further feature could wait out a
                // timeout of its own. What was read so far is still returned, so `silent` is what
                // marks the document as incomplete.
                silent = true;
                return document;
            }
        }
    }
    return document;
}

}  // namespace OrvaneCameras
