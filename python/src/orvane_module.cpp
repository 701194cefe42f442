// The shipped extension `orvane._orvane`: the module's contents over whichever runner library the
// extension links (the build links the simulated runner).
#include "orvane_bindings.h"

PYBIND11_MODULE(_orvane, module) { OrvanePython::defineOrvaneModule(module, "orvane"); }
