// The shipped extension `orvane._orvane`: the module's contents over whichever runner library the
// extension links (the build links the camera runner), and the package's frame dispatch.
#include "frame_dispatch.h"
#include "orvane_bindings.h"

PYBIND11_MODULE(_orvane, module) {
    OrvanePython::defineOrvaneModule(module, "orvane");
    OrvanePython::addFrameDispatchType(module, "orvane._orvane");
}
