// The ratio report: the figures a bench executable holds against their baselines and targets, and the
// summary table printed once the benchmarks ran. The benchmarks themselves belong to the bench files.
#pragma once

#include <optional>
#include <string>

namespace OrvaneBench {

/// A bound a figure must keep.
struct Target {
    enum class Sense { AtMost, AtLeast };
    Sense sense;
    double value;
};

/// Returns the bound "no more than `value`".
[[nodiscard]] constexpr Target atMost(double value) noexcept { return Target{Target::Sense::AtMost, value}; }
/// Returns the bound "no less than `value`".
[[nodiscard]] constexpr Target atLeast(double value) noexcept { return Target{Target::Sense::AtLeast, value}; }

/// Declares a row: the real time per iteration of benchmark `measured` over that of `baseline` (how many
/// times slower). Without a target the row is a detail, printed in a second table. Call before the
/// benchmarks run (from a static initialiser, as benchmarks are registered); any thread.
void compareTime(std::string figure, std::string measured, std::string baseline,
                 std::optional<Target> target = std::nullopt);

/// Declares a row: how many times faster `measured` runs than `baseline` (baseline time over measured time).
void compareSpeed(std::string figure, std::string measured, std::string baseline,
                  std::optional<Target> target = std::nullopt);

/// Declares a row: user counter `counter` of `measured` over the same counter of `baseline`, both as the
/// benchmarks report them (per iteration for an averaged counter).
void compareCounter(std::string figure, std::string measured, std::string baseline, std::string counter,
                    std::optional<Target> target = std::nullopt);

/// Declares a row: the real time per iteration of `measured` against a bound in seconds; `baseline`, when
/// given, is shown beside it for context.
void limitTime(std::string figure, std::string measured, Target seconds, std::string baseline = {});

/// Declares a row: `perIteration` (a user counter averaged per iteration, in `unit`s) over the real time
/// per iteration of `measured`, against a bound in `unit`s per second (none: a detail); `baseline`, when
/// given, is rated the same way and shown beside it, with the ratio of the two.
void limitRate(std::string figure, std::string measured, std::string perIteration, std::string unit,
               std::optional<Target> perSecond, std::string baseline = {});

/// Runs the benchmarks the command line chooses with the console reporter, then prints the summary
/// tables. Takes `--ratio_markdown=FILE` (appends the rows to FILE as markdown table rows, targets first,
/// then details, each line prefixed "goal|" or "detail|") besides Google Benchmark's own flags. Returns
/// the exit status: 0 when the benchmarks ran (whether or not every target was met), 1 for a bad flag.
int runAndReport(int argc, char** argv);

}  // namespace OrvaneBench
