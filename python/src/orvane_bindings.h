// The module's contents, shared by the shipped extension and the tests' one: each extension's entry
// point names itself and chooses its runner library by what it links.
#pragma once

#include <pybind11/pybind11.h>

namespace OrvanePython {

/// Fills `module` with OrvaneIFCli, ImageData, RunMode and the error classes, named as members of
/// `publicName` (the import name users see), and registers the exit handler that closes open facades.
/// Throws pybind11::error_already_set.
void defineOrvaneModule(pybind11::module_& module, const char* publicName);

}  // namespace OrvanePython
