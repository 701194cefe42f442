# Warning flags as a usage requirement: every project target links orvane_warnings privately, the
# libraries the package installs as $<BUILD_INTERFACE:orvane_warnings> so that the export names no such
# target. With ORVANE_WERROR (CI), a warning fails the build.
add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Wpedantic $<$<BOOL:${ORVANE_WERROR}>:-Werror>)
# GCC 12's flow analysis, changed by the sanitizers' instrumentation, reports uninitialised reads inside
# libstdc++'s <regex> that cannot happen (GCC bug 105562); the unsanitized builds keep the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  target_compile_options(orvane_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
