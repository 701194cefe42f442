// The entry point of every bench executable: the benchmarks, then the summary of ratios.
#include "ratio_report.h"

int main(int argc, char** argv) { return OrvaneBench::runAndReport(argc, argv); }
