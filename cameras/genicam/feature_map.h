// The feature map: GenICam features read into and written from JSON, by each node's own type, and the
// order and categories that the settings document uses. Called with the device's lock held, on the
// caller's thread; owns no Aravis object (it works on the ArvDevice the device hands it).
#pragma once

#include <string>

#include <arv.h>
#include <json/value.h>

namespace OrvaneCameras {

/// Tells whether feature `name` changes the frame layout or payload (and so needs an idle camera).
[[nodiscard]] bool isLayoutFeature(const std::string& name) noexcept;

/// Checks that every member of object `features` names an available, writable, non-command feature
/// of `device` whose type fits the JSON value. Returns false with the reason, naming the feature, in
/// `error`.
[[nodiscard]] bool checkFeatureSet(ArvDevice* device, const Json::Value& features, std::string& error);

/// Writes the members of `features` (already checked) in dependency order: binning and decimation,
/// pixel format, width, height, offsets, then the rest by name. Returns false with the feature and
/// Aravis' reason in `error` at the first refused write; the ones before it stay written. Sets `silent`
/// when the device did not answer.
[[nodiscard]] bool writeFeatureSet(ArvDevice* device, const Json::Value& features, std::string& error, bool& silent);

/// Returns the readable, available features of the categories DeviceControl, ImageFormatControl,
/// AcquisitionControl and AnalogControl, as an object of names to values (numbers, texts, booleans).
/// Stops, setting `silent`, at the first read the device does not answer.
[[nodiscard]] Json::Value readMainFeatures(ArvDevice* device, bool& silent);

}  // namespace OrvaneCameras
