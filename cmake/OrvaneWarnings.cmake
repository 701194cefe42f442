# Warning flags as a usage requirement: every project target links orvane_warnings privately.
add_library(orvane_warnings INTERFACE)
target_compile_options(orvane_warnings INTERFACE -Wall -Wextra -Wpedantic)
