// The ratio report's rows, the reporter that collects every run beside the console output, and the
// summary tables: each figure over its baseline from the same run, so that a noisy machine cancels out.
#include "ratio_report.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace OrvaneBench {
namespace {

/// What a row compares.
enum class RowKind { TimeRatio, SpeedRatio, CounterRatio, TimeLimit, RateLimit };

// One comparison as registered, before anything has run. `counter` is filled for CounterRatio and
// RateLimit rows and `unit` for RateLimit rows. An empty `baseline` on a limit row means that no
// comparison was asked for, and a row without a `target` is printed among the details.
struct RowDeclaration {
    RowKind kind;
    std::string figure;
    std::string measured;
    std::string baseline;
    std::string counter;
    std::string unit;
    std::optional<Target> target;
};

/// A row as printed.
struct RowText {
    // Decides which of the two tables the row goes to; it is set when the declaration carries a
    // target.
    bool isGoal;
    std::string figure;
    std::string measured;
    std::string baseline;
    std::string ratio;
    std::string target;
    std::string met;
};

// The list is a function-local static, so it is built on first use. Benchmarks register rows from
// initialisers of namespace-scope constants, which may run before this file's own globals would be
// ready. Hold declarationsMutex() while using the returned reference.
std::vector<RowDeclaration>& declarations() {
    static std::vector<RowDeclaration> rows;
    return rows;
}

// Function-local for the same reason as the list it guards: the first `declare` can come during
// static initialisation.
std::mutex& declarationsMutex() {
    static std::mutex mutex;
    return mutex;
}

// The common end of the five public declaring functions. Rows keep the order in which they were
// declared, and the tables print them in that order.
void declare(RowDeclaration row) {
    std::lock_guard<std::mutex> lock(declarationsMutex());
    declarations().push_back(std::move(row));
}


/// Every repetition of every benchmark that ran without error, by registered name. The median
/// repetition stands for each benchmark and the spread of the repetitions is shown beside it: on a
/// shared machine the fastest repetition of each side is luck, and ratios of minima flip from run to run.
class RunBook {
public:
    void add(const benchmark::BenchmarkReporter::Run& run) {
        // With repetitions, Google Benchmark also reports aggregates such as mean and median as
        // runs of their own. Those are left out, because they would count as extra repetitions and
        // distort the quantiles taken here.
        if (run.run_type != benchmark::BenchmarkReporter::Run::RT_Iteration || run.error_occurred) return;
        if (run.iterations <= 0) return;
        // The key is the name given at registration, without the suffixes the library appends to
        // the printed name, such as "/iterations:1" or "/real_time". Rows must therefore name
        // their benchmarks without those suffixes.
        Entry& entry = mEntries[run.run_name.function_name];
        // The accumulated time covers all iterations of the repetition, so 2 s over 1000
        // iterations is stored as 0.002 s.
        entry.seconds.push_back(run.real_accumulated_time / static_cast<double>(run.iterations));
        for (const auto& [name, counter] : run.counters) entry.counters[name].push_back(counter.value);
    }

    [[nodiscard]] bool empty() const noexcept { return mEntries.empty(); }

    /// Returns the median real time per iteration in seconds over the repetitions, if the benchmark ran.
    [[nodiscard]] std::optional<double> seconds(const std::string& name) const {
        const Entry* entry = find(name);
        if (entry == nullptr) return std::nullopt;
        return quantile(entry->seconds, 0.5);
    }

    /// Returns the spread of the repetitions' times: half the distance between the first and third
    /// quartiles, over the median (0 for a single repetition).
    [[nodiscard]] std::optional<double> spread(const std::string& name) const {
        const Entry* entry = find(name);
        if (entry == nullptr) return std::nullopt;
        const double median = quantile(entry->seconds, 0.5);
        if (median <= 0.0) return std::nullopt;
        // For times of 9, 10, 10, 11 and 12 ms the quartiles are 10 and 11 and the median is 10,
        // so the spread is (11 - 10) / 2 / 10 = 0.05, shown as "±5.0 %".
        return (quantile(entry->seconds, 0.75) - quantile(entry->seconds, 0.25)) / 2.0 / median;
    }

    /// Returns the median of a user counter over the repetitions, if the benchmark ran and reported it.
    [[nodiscard]] std::optional<double> counter(const std::string& name, const std::string& counter) const {
        const Entry* entry = find(name);
        if (entry == nullptr) return std::nullopt;
        const auto values = entry->counters.find(counter);
        // The counter must have been reported by every recorded repetition. Otherwise its median
        // would describe a different set of runs than the median time it is set against.
        if (values == entry->counters.end() || values->second.size() != entry->seconds.size()) return std::nullopt;
        return quantile(values->second, 0.5);
    }

private:
    // What the repetitions of one benchmark gave. `add` appends one time per repetition, and one
    // value to each counter that repetition reported.
    struct Entry {
        std::vector<double> seconds;
        std::map<std::string, std::vector<double>> counters;
    };

    /// Returns the `q` quantile of `values` (not empty), interpolating between neighbours.
    static double quantile(std::vector<double> values, double q) {
        std::sort(values.begin(), values.end());
        // The position is fractional: four values and q = 0.25 give 0.75, so the result lies three
        // quarters of the way from the first value to the second. An empty vector would make
        // size() - 1 wrap around.
        const double at = q * static_cast<double>(values.size() - 1);
        const auto below = static_cast<std::size_t>(at);
        // Capped at the last index, so that a single value, or q = 1, does not read past the end.
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (at - static_cast<double>(below));
    }

    // Returns null for a benchmark that did not run, was filtered out or failed. The check for
    // recorded times upholds the precondition of `quantile`, which the callers use without a check
    // of their own.
    const Entry* find(const std::string& name) const {
        const auto entry = mEntries.find(name);
        return entry != mEntries.end() && !entry->second.seconds.empty() ? &entry->second : nullptr;
    }
    std::map<std::string, Entry> mEntries;
};

/// The console reporter, keeping a copy of each run for the summary.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(RunBook& book, OutputOptions options) : ConsoleReporter(options), mBook(book) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        // The base class prints the usual console lines; without this call the run would be
        // collected but not shown.
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) mBook.add(run);
    }

private:
    // Not owned: the book must outlive the reporter, which is why runAndReport creates the book
    // first.
    RunBook& mBook;
};

// `format` must hold exactly one conversion for a double. Text beyond 63 bytes is cut off by
// snprintf, not written past the buffer.
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Picks the unit by the size of the unrounded value: 2.5e-7 becomes "250.0 ns" and 0.0125 becomes
// "12.50 ms".
std::string timeText(double seconds) {
    if (seconds < 1e-6) return formatted("%.1f ns", seconds * 1e9);
    if (seconds < 1e-3) return formatted("%.2f µs", seconds * 1e6);
    if (seconds < 1.0) return formatted("%.2f ms", seconds * 1e3);
    return formatted("%.2f s", seconds);
}

// Uses decimal prefixes, not powers of 1024. The prefix ends the number's format so that the unit
// joins it directly: 2.5e9 with unit "B" gives "2.50 GB/s".
std::string rateText(double perSecond, const std::string& unit) {
    if (perSecond >= 1e9) return formatted("%.2f G", perSecond / 1e9) + unit + "/s";
    if (perSecond >= 1e6) return formatted("%.2f M", perSecond / 1e6) + unit + "/s";
    if (perSecond >= 1e3) return formatted("%.2f k", perSecond / 1e3) + unit + "/s";
    return formatted("%.2f ", perSecond) + unit + "/s";
}

// Fewer decimals as the ratio grows: 123.4 prints as "123×", 12.34 as "12.3×" and 1.234 as
// "1.23×". The verdict is taken from the unrounded ratio, not from this text.
std::string ratioText(double ratio) {
    if (ratio >= 100.0) return formatted("%.0f×", ratio);
    if (ratio >= 10.0) return formatted("%.1f×", ratio);
    if (ratio >= 1.0) return formatted("%.2f×", ratio);
    // Three significant digits below 1, so that 0.499 against a bound of 0.5 does not print as 0.50.
    return formatted("%.3g×", ratio);
}

/// Returns " ±n %" for a spread the book knows, so that a reader sees how far the repetitions lay apart.
std::string spreadText(const RunBook& book, const std::string& name) {
    const auto spread = book.spread(name);
    if (!spread) return {};
    return formatted(*spread >= 0.1 ? " ±%.0f %%" : " ±%.1f %%", *spread * 100.0);
}

// `show` renders the bound in the same form as the figure it limits, be that a ratio, a time or a
// rate.
std::string boundText(const Target& target, const std::function<std::string(double)>& show) {
    return std::string(target.sense == Target::Sense::AtMost ? "≤ " : "≥ ") + show(target.value);
}

// Both bounds are inclusive, so a value equal to the target meets it.
bool keeps(const Target& target, double value) {
    return target.sense == Target::Sense::AtMost ? value <= target.value : value >= target.value;
}

// Turns a declaration into printable cells using the medians in the book. Each case fills in what
// it can and breaks early when a value is missing; cells for ratio and verdict that are still
// empty at the end become a dash.
RowText evaluate(const RowDeclaration& row, const RunBook& book) {
    // "not run" in the measured cell is also a marker: runAndReport drops rows that still carry
    // it, so each case must overwrite it once a measurement exists.
    RowText text{row.target.has_value(), row.figure, "not run", "", "", "", ""};
    const auto ratioTarget = [&]() { return row.target ? boundText(*row.target, ratioText) : std::string("—"); };
    const auto verdict = [&](double value) {
        // runAndReport counts missed targets by comparing with this exact "NO", so the two
        // spellings must change together.
        return row.target ? (keeps(*row.target, value) ? "yes" : "NO") : "—";
    };
    switch (row.kind) {
    case RowKind::TimeRatio:
    case RowKind::SpeedRatio: {
        const auto measured = book.seconds(row.measured);
        const auto baseline = book.seconds(row.baseline);
        text.target = ratioTarget();
        if (measured) text.measured = timeText(*measured) + spreadText(book, row.measured);
        text.baseline = baseline ? timeText(*baseline) + spreadText(book, row.baseline) : "not run";
        if (!measured || !baseline || *measured <= 0.0 || *baseline <= 0.0) break;
        // Both kinds are read from times, and the speed ratio is the inverse. With 2 ms measured
        // against a baseline of 6 ms, TimeRatio gives 0.333× and SpeedRatio gives 3.00×, so faster
        // code lowers the first and raises the second.
        const double ratio = row.kind == RowKind::TimeRatio ? *measured / *baseline : *baseline / *measured;
        text.ratio = ratioText(ratio);
        text.met = verdict(ratio);
        break;
    }
    case RowKind::CounterRatio: {
        const auto measured = book.counter(row.measured, row.counter);
        const auto baseline = book.counter(row.baseline, row.counter);
        text.target = ratioTarget();
        if (measured) text.measured = formatted("%.2f ", *measured) + row.counter;
        text.baseline = baseline ? formatted("%.2f ", *baseline) + row.counter : "not run";
        if (!measured || !baseline) break;
        // Equal counts compare as 1 even when both are zero.
        const double ratio = *baseline != 0.0 ? *measured / *baseline : (*measured == 0.0 ? 1.0 : INFINITY);
        text.ratio = ratioText(ratio);
        text.met = verdict(ratio);
        break;
    }
    case RowKind::TimeLimit: {
        const auto measured = book.seconds(row.measured);
        // NaN stands for a baseline that was not asked for or did not run.
        const double baseline = row.baseline.empty() ? NAN : book.seconds(row.baseline).value_or(NAN);
        // The target can be dereferenced unchecked because limitTime, which declares this kind,
        // takes a Target that is not optional.
        text.target = boundText(*row.target, timeText);
        text.baseline = row.baseline.empty() ? "—" : (std::isnan(baseline) ? "not run" : timeText(baseline) + spreadText(book, row.baseline));
        if (!measured) break;
        text.measured = timeText(*measured) + spreadText(book, row.measured);
        // NaN compares false, so a missing baseline leaves the ratio blank. The verdict below
        // rests on the absolute time; the ratio is shown for information.
        if (baseline > 0.0) text.ratio = ratioText(*measured / baseline);
        text.met = verdict(*measured);
        break;
    }
    case RowKind::RateLimit: {
        const auto rateOf = [&](const std::string& name) {
            const auto seconds = book.seconds(name);
            const auto amount = book.counter(name, row.counter);
            // The counter must hold an amount per iteration, as kAvgIterations makes it, because
            // the time is per iteration too. An amount of 6e8 bytes in 0.5 s gives 1.2e9, shown as
            // "1.20 GB/s".
            return seconds && amount && *seconds > 0.0 ? *amount / *seconds : NAN;
        };
        const double measured = rateOf(row.measured);
        const double baseline = row.baseline.empty() ? NAN : rateOf(row.baseline);
        text.target = row.target ? boundText(*row.target, [&](double value) { return rateText(value, row.unit); })
                                 : std::string("—");
        text.baseline =
            row.baseline.empty() ? "—" : (std::isnan(baseline) ? "not run" : rateText(baseline, row.unit) + spreadText(book, row.baseline));
        if (std::isnan(measured)) break;
        text.measured = rateText(measured, row.unit) + spreadText(book, row.measured);
        if (baseline > 0.0) text.ratio = ratioText(measured / baseline);
        text.met = verdict(measured);
        break;
    }
    }
    if (text.ratio.empty()) text.ratio = "—";
    if (text.met.empty()) text.met = "—";
    return text;
}

/// Counts characters, not bytes, so that "×", "≤" and "µ" line up.
std::size_t displayWidth(const std::string& text) {
    std::size_t width = 0;
    for (const char byte : text) {
        // In UTF-8 every byte after a character's first has the form 10xxxxxx. Skipping those
        // counts "×", which takes two bytes, as one.
        if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++width;
    }
    return width;
}

void printTable(const char* title, const std::vector<RowText>& rows) {
    if (rows.empty()) return;
    const std::vector<std::string> header{"figure", "measured", "baseline", "ratio", "target", "met"};
    std::vector<std::size_t> widths;
    // Starting from the headings keeps a column at least as wide as its title when the cells are
    // shorter.
    for (const std::string& name : header) widths.push_back(displayWidth(name));
    const auto cellsOf = [](const RowText& row) {
        return std::vector<std::string>{row.figure, row.measured, row.baseline, row.ratio, row.target, row.met};
    };
    for (const RowText& row : rows) {
        const auto cells = cellsOf(row);
        for (std::size_t column = 0; column < cells.size(); ++column) {
            widths[column] = std::max(widths[column], displayWidth(cells[column]));
        }
    }
    const auto printLine = [&](const std::vector<std::string>& cells) {
        for (std::size_t column = 0; column < cells.size(); ++column) {
            // Cannot wrap below zero, since `widths` already holds the maximum over the header and
            // all rows. A line printed without having been measured first would break that.
            const std::size_t padding = widths[column] - displayWidth(cells[column]);
            // Text columns to the left, figures to the right.
            const bool left = column == 0 || column == 5;
            const bool last = column + 1 == cells.size();
            // The padding goes after a left-aligned cell and before a right-aligned one, and is
            // dropped after the last column so that lines carry no trailing spaces. The temporary
            // string behind c_str() lives until printf has returned.
            std::printf("%s%s%s%s", column == 0 ? "" : "  ", left ? cells[column].c_str() : "",
                        last && left ? "" : std::string(padding, ' ').c_str(), left ? "" : cells[column].c_str());
        }
        std::printf("\n");
    };
    std::printf("\n%s\n", title);
    printLine(header);
    std::size_t total = 0;
    for (const std::size_t width : widths) total += width + 2;
    // Two spaces separate neighbouring columns but none follow the last, hence the 2 taken off the
    // sum.
    std::printf("%s\n", std::string(total - 2, '-').c_str());
    for (const RowText& row : rows) printLine(cellsOf(row));
}

// The cells come in the order of the header in `printTable`; a column added there has to be added
// here as well.
std::string markdownOf(const RowText& row) {
    return "| " + row.figure + " | " + row.measured + " | " + row.baseline + " | " + row.ratio + " | " +
           row.target + " | " + row.met + " |";
}

}  // namespace

void compareTime(std::string figure, std::string measured, std::string baseline, std::optional<Target> target) {
    declare({RowKind::TimeRatio, std::move(figure), std::move(measured), std::move(baseline), {}, {}, target});
}

void compareSpeed(std::string figure, std::string measured, std::string baseline, std::optional<Target> target) {
    declare({RowKind::SpeedRatio, std::move(figure), std::move(measured), std::move(baseline), {}, {}, target});
}

void compareCounter(std::string figure, std::string measured, std::string baseline, std::string counter,
                    std::optional<Target> target) {
    declare({RowKind::CounterRatio, std::move(figure), std::move(measured), std::move(baseline), std::move(counter),
             {}, target});
}

// The target is mandatory here, unlike in the other declaring functions, and `evaluate` relies on
// that.
void limitTime(std::string figure, std::string measured, Target seconds, std::string baseline) {
    declare({RowKind::TimeLimit, std::move(figure), std::move(measured), std::move(baseline), {}, {}, seconds});
}

// `perIteration` names the user counter that holds the amount, while `perSecond` bounds the rate
// computed from it. For example, "frameBytes" with unit "B" yields bytes per second.
void limitRate(std::string figure, std::string measured, std::string perIteration, std::string unit,
               std::optional<Target> perSecond, std::string baseline) {
    declare({RowKind::RateLimit, std::move(figure), std::move(measured), std::move(baseline), std::move(perIteration),
             std::move(unit), perSecond});
}

int runAndReport(int argc, char** argv) {
    // Our own flag is taken out before Google Benchmark sees the rest, which it would refuse.
    std::string markdownPath;
    std::vector<char*> arguments;
    constexpr const char MarkdownFlag[] = "--ratio_markdown=";
    for (int index = 0; index < argc; ++index) {
        // sizeof counts the terminating zero, so 1 is taken off to compare just the prefix. The
        // same offset then finds the value: "--ratio_markdown=out.md" leaves "out.md".
        if (std::strncmp(argv[index], MarkdownFlag, sizeof MarkdownFlag - 1) == 0) {
            markdownPath = argv[index] + sizeof MarkdownFlag - 1;
        } else {
            arguments.push_back(argv[index]);
        }
    }
    int count = static_cast<int>(arguments.size());
    // Added after `count` is taken, so that the array ends in a null pointer that is not counted,
    // as argv itself does.
    arguments.push_back(nullptr);
    // Removes the flags the library knows and lowers `count`, so what remains beyond the program
    // name is unrecognised and ends the program with status 1.
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;

    RunBook book;
    const bool colour = isatty(STDOUT_FILENO) != 0;
    CollectingReporter reporter(book, colour ? benchmark::ConsoleReporter::OO_ColorTabular
                                             : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Nothing was recorded, for instance because every run failed, so there are no medians to
    // build tables from.
    if (book.empty()) return 0;

    std::vector<RowText> goals;
    std::vector<RowText> details;
    {
        // Held while the rows are evaluated and sorted into the two lists. `evaluate` must not
        // declare rows, since this mutex is not recursive.
        std::lock_guard<std::mutex> lock(declarationsMutex());
        for (const RowDeclaration& row : declarations()) {
            RowText text = evaluate(row, book);
            // A filtered run prints only the rows it measured.
            if (text.measured == "not run") continue;
            (text.isGoal ? goals : details).push_back(std::move(text));
        }
    }
    std::fflush(stdout);
    printTable("Targets (ratios of medians from this run; ± half the interquartile range of the repetitions)", goals);
    printTable("Details (no target)", details);
    const auto missed = std::count_if(goals.begin(), goals.end(), [](const RowText& row) { return row.met == "NO"; });
    if (!goals.empty()) {
        std::printf("\n%zu of %zu targets met.\n", goals.size() - static_cast<std::size_t>(missed), goals.size());
    }

    if (!markdownPath.empty()) {
        // Opened for appending, so that several runs can gather their rows in one file. The word
        // before the tab tells a reader of the file which table each row belongs to.
        std::ofstream markdown(markdownPath, std::ios::app);
        for (const RowText& row : goals) markdown << "goal\t" << markdownOf(row) << '\n';
        for (const RowText& row : details) markdown << "detail\t" << markdownOf(row) << '\n';
    }
    // A missed target shows in the tables but does not change the exit status.
    return 0;
}

}  // namespace OrvaneBench
