// The names of the runner's result codes, in the order of their numbers.
#include "result_code_name.h"

namespace OrvaneGrab {

std::string resultCodeName(std::int32_t code) {
    static const char* const Names[] = {"Ok",   "NotConnected", "UnknownCamera", "BadParameter", "Busy",
                                        "WrongMode", "NotGrabbing", "FromCallback", "ImageFile", "InjectedFault"};
    constexpr std::int32_t Count = static_cast<std::int32_t>(sizeof Names / sizeof Names[0]);
    if (code > 0 || code <= -Count) return {};
    return Names[-code];
}

}  // namespace OrvaneGrab
