// The grab tool's command line: subcommands and options, the default subcommand, and the mapping of
// every outcome to one error line and an exit code. The work itself belongs to the session and commands.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "orvane/client/configuration_file.h"
#include "orvane/client/result_check.h"
#include "orvane/system/exceptions.h"

#include "grab_options.h"
#include "grab_session.h"
#include "query_commands.h"
#include "interrupt_watch.h"
#include "latency_histogram.h"
#include "tool_error.h"

namespace {

using namespace OrvaneGrab;
using OrvaneClient::ConfigurationSource;
using OrvaneClient::loadConfiguration;
using OrvaneClient::oneLine;

// Turns the command line into one action and its outcome into an exit code. The arguments first
// get the default subcommand, then the parser fills one structure, and the parsed subcommand
// decides what runs. A grab copies that structure into its options, runs under an interrupt watch,
// prints its summary and only then judges the report. Results go to standard output and errors to
// standard error as one line, so a script can read the two apart. Errors thrown by the work travel
// up to a single set of handlers at the end.
constexpr const char* ProgramName = "orvane_grab";
constexpr int ExitOk = 0;
constexpr int ExitError = 1;
constexpr int ExitUsage = 2;
// The shell convention for a program ended by a signal: 128 plus the number of SIGINT, 2.
constexpr int ExitInterrupted = 130;
// A camera failed during the grab: its device vanished, it delivered nothing for its frame timeout, or
// the runner could not go on with its acquisition.
constexpr int ExitCameraFailed = 3;

// Must name the same subcommands that `main` registers: one missing here would get "grab" put in
// front of it and be parsed as an argument of grab.
const std::vector<std::string> Subcommands = {"grab", "list", "settings", "version"};
// The options of the app itself that take a value. They may stand before the subcommand, so the
// search for it has to step over them and their values.
const std::vector<std::string> CommonValueOptions = {"--runner", "--config", "--config-text"};

int fail(const std::string& message, int exitCode) {
    std::cerr << ProgramName << ": error: " << oneLine(message) << std::endl;
    return exitCode;
}

bool isCommonValueOption(const std::string& token) {
    for (const std::string& name : CommonValueOptions) {
        if (token == name) return true;
    }
    return false;
}

bool isCommonOptionWithValue(const std::string& token) {
    for (const std::string& name : CommonValueOptions) {
        // The "=" belongs to the compared prefix, so `--config-text={}` is not taken for
        // `--config`. Position 0 makes `rfind` test the start of the token only.
        if (token.rfind(name + "=", 0) == 0) return true;
    }
    return false;
}

/// Returns the arguments with "grab" put in where the subcommand goes when none is named, so that
/// `orvane_grab --frames 3` means `orvane_grab grab --frames 3`. The common options may come first.
std::vector<std::string> withDefaultSubcommand(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    std::size_t position = 1;
    while (position < args.size()) {
        if (isCommonValueOption(args[position])) {
            // Steps over the option and its value. When the value is missing this ends one past
            // the end: `orvane_grab --runner` has 2 arguments and gives position 3.
            position += 2;
        } else if (isCommonOptionWithValue(args[position])) {
            position += 1;
        } else {
            break;
        }
    }
    // A common option without its value: left for the parser to report.
    if (position > args.size()) return args;
    // Nothing but common options, or no arguments at all: `orvane_grab --runner r` becomes
    // `orvane_grab --runner r grab`.
    if (position == args.size()) {
        args.push_back("grab");
        return args;
    }
    const std::string& next = args[position];
    const bool named = std::find(Subcommands.begin(), Subcommands.end(), next) != Subcommands.end();
    // Help and version requests stay with the app, whose own handling in `main` covers them. Any
    // other unknown word is handed to grab, whose parsing then reports it if it does not fit.
    // `next` refers into `args`, so it must not be used after the insertion.
    if (!named && next != "-h" && next != "--help" && next != "--version") args.insert(args.begin() + static_cast<long>(position), "grab");
    return args;
}

// The targets the parser writes to. Mode, exposure, gain, frame rate and duration are held here
// rather than written straight into `grab`, because their defaults only mean "not given";
// `runGrabCommand` copies them over when the user set them.
struct CommandLine {
    std::string runner = "grab";
    ConfigurationSource configuration;
    std::string settingsCamera;
    GrabOptions grab;
    std::int64_t frames = 10;
    double duration = 0;
    std::string mode;
    std::int32_t exposure = 0;
    std::int32_t gain = 0;
    double frameRate = 0;
    bool noProgress = false;
    bool json = false;
    bool version = false;
};

/// Writes `text` to standard output and flushes it. Throws ToolError with the reason when the write
/// fails (a full disk; a closed pipe when SIGPIPE is ignored, since otherwise the signal ends the tool
/// as usual).
void writeStandardOutput(const std::string& text) {
    // Sends out what `std::cout` still holds before the text that goes through stdio, so the order
    // of the output is kept.
    std::cout.flush();
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Kept at once, since the `fflush` below may change `errno`. That flush runs even after a
    // short write, and it is where a full disk often shows first, because `fwrite` may only have
    // filled the buffer.
    const int writeError = written ? 0 : errno;
    if (std::fflush(stdout) != 0 || !written) {
        throw ToolError(std::string("cannot write to standard output: ") + std::strerror(written ? errno : writeError));
    }
}

/// Writes a help text to standard output, as the parser's own help is written.
void writeHelp(const std::string& text) { std::cout << text << std::flush; }

/// Returns the number of single-character edits that turn `a` into `b`.
std::size_t editDistance(const std::string& a, const std::string& b) {
    // Two rows of the edit-distance table are enough. Before round i, `previous[j]` holds the
    // edits that turn the first i - 1 characters of `a` into the first j of `b`; the starting row
    // is j insertions.
    std::vector<std::size_t> previous(b.size() + 1);
    std::vector<std::size_t> current(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Equal characters cost nothing. The other two candidates below delete a character of
            // `a` and insert one of `b`.
            const std::size_t replace = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
        }
        std::swap(previous, current);
    }
    // The last swap moved the finished row into `previous`. With an empty `a` no round runs and
    // the starting row already gives the size of `b`.
    return previous[b.size()];
}

/// Returns " (did you mean --frames?)" for the first argument that looks like a long option the tool
/// does not have (`--frame`) and is close to one it has, or an empty text.
std::string optionHint(const CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> known;
    const auto collect = [&known](const CLI::App& command) {
        for (const CLI::Option* option : command.get_options()) {
            for (const std::string& name : option->get_lnames()) known.push_back("--" + name);
        }
    };
    collect(app);
    // The filter that accepts everything asks for the registered subcommands; without a filter
    // CLI11 returns only those parsed, which after a parse error may lack the one that matters.
    for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; })) collect(*command);
    for (std::size_t i = 1; i < args.size(); ++i) {
        // Cuts off a value given with "=", so `--frame=3` is compared as `--frame`. Without "="
        // the whole argument is kept.
        const std::string given = args[i].substr(0, args[i].find('='));
        // Short options, plain values and the bare `--` are not candidates.
        if (given.size() < 3 || given.rfind("--", 0) != 0) continue;
        if (std::find(known.begin(), known.end(), given) != known.end()) continue;
        std::string best;
        std::size_t bestDistance = 3;  // further than two edits is a guess, not a typo
        for (const std::string& name : known) {
            const std::size_t distance = editDistance(given, name);
            // Strictly less, so the first known name wins a tie. `--frame` is 1 edit from
            // `--frames` and 5 from `--frame-rate`, so it suggests `--frames`.
            if (distance < bestDistance) {
                bestDistance = distance;
                best = name;
            }
        }
        // An unknown option with nothing close to it does not end the search; a later argument may
        // still give a hint.
        if (!best.empty()) return " (did you mean " + best + "?)";
    }
    return {};
}

/// Returns a folder under `parent` named for the current local time that does not exist yet, so that a
/// grab without --output never meets the files of an earlier one.
std::string freshRunFolder(const std::string& parent) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string folder = parent + "/" + stamp;
    // A second run within the same second gets "-2", the next "-3". The folder is only named here,
    // not created.
    for (int suffix = 2; std::filesystem::exists(folder); ++suffix) {
        folder = parent + "/" + stamp + "-" + std::to_string(suffix);
    }
    return folder;
}

// Runs the grab and returns its exit code. The flags say which options stood on the command line,
// as counted by the parser, because a value alone cannot tell: a frame rate of 0 is a valid
// request as well as the default here.
int runGrabCommand(const CommandLine& line, bool durationGiven, bool exposureGiven, bool gainGiven, bool outputGiven,
                   bool frameRateGiven) {
    GrabOptions options = line.grab;
    // Without --output the default folder serves as the parent of a new one, for example
    // grab-output/20300102-030405. A discarding grab writes no files and needs no fresh name.
    if (!outputGiven && !options.discard) options.outputDir = freshRunFolder(options.outputDir);
    options.runnerName = line.runner;
    options.configText = loadConfiguration(line.configuration);
    options.configOrigin = OrvaneClient::configurationOrigin(line.configuration);
    // Loses nothing: the parser has already limited the count to 1 up to the largest 32-bit
    // unsigned value.
    options.frames = static_cast<std::uint32_t>(line.frames);
    if (durationGiven) options.durationSeconds = line.duration;
    if (exposureGiven) options.exposure = line.exposure;
    if (gainGiven) options.gain = line.gain;
    if (frameRateGiven) options.frameRate = line.frameRate;
    // Without --mode the text is empty, none of the three matches and the mode in `GrabOptions`
    // stays as it was.
    if (line.mode == "continuous") options.mode = OrvaneIFCli::RunMode::CONTINUOUS;
    if (line.mode == "software") options.mode = OrvaneIFCli::RunMode::SW_TRIGGER;
    if (line.mode == "hardware") options.mode = OrvaneIFCli::RunMode::HW_TRIGGER;
    options.progress = !line.noProgress;

    // Built before the grab and destroyed on return, so a first Ctrl+C during the grab or while
    // the summary is printed raises a flag instead of ending the process. The configuration is
    // loaded before it, so a Ctrl+C there still ends the tool as usual.
    const InterruptWatch interrupt;
    const GrabReport report = runGrab(options, interrupt);
    // Printed before the outcome is judged, so an interrupted or partly failed grab still gives
    // its summary.
    writeStandardOutput(line.json ? formatJsonSummary(report) : formatSummary(report));
    // Ctrl+C is how a grab --forever is meant to end.
    if (report.interrupted && !options.forever) return ExitInterrupted;

    // Frames go missing in two ways: a write that failed, counted for the whole grab, and a frame
    // that could not be written, counted per camera. 2 of the first and 3 of the second among 100
    // received read "5 of 100 frames not written". The text of a failed write comes first; a
    // camera's text is used only when there is none.
    std::uint64_t unstored = report.writeFailures;
    std::string first = report.firstWriteFailure;
    std::uint64_t received = 0;
    for (const CameraReport& camera : report.cameras) {
        received += camera.received;
        if (camera.unwritable > 0 && first.empty()) first = camera.firstUnwritable;
        unstored += camera.unwritable;
    }
    const std::string unwritten =
        unstored == 0 ? std::string()
                      : std::to_string(unstored) + " of " + std::to_string(received) + " frames not written; first: " + first;

    // A failed camera decides the exit status; frames not written are said beside it all the same.
    std::string failures;
    // One error line has to carry the failures of several cameras, so they are joined with "; ",
    // each led by the camera it belongs to.
    for (const CameraReport& camera : report.cameras) {
        if (camera.failure.empty()) continue;
        if (!failures.empty()) failures += "; ";
        failures += OrvaneClient::cameraSubject(camera.cameraId) + ": " + camera.failure;
    }
    if (!failures.empty()) return fail(unwritten.empty() ? failures : failures + "; " + unwritten, ExitCameraFailed);
    if (!unwritten.empty()) return fail(unwritten, ExitError);
    return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    // The facade converts its texts to the thread's locale code page, and a program starts in "C".
    std::setlocale(LC_ALL, "");

    // Declared before the parser and kept to the end of `main`, because the options below are
    // bound to its fields by reference and `parse` writes into them.
    CommandLine line;
    CLI::App app{"Grabs frames from cameras through the bridge and writes them as image files (PNG, TIFF,\n"
                 "PGM/PPM or raw, by the file name's extension).\n"
                 "Without a subcommand it grabs; without arguments it grabs 10 frames of every camera of the\n"
                 "runner's default configuration into a new folder grab-output/YYYYMMDD-HHMMSS/.",
                 ProgramName};
    app.add_flag("--version", line.version, "Print the tool's version and the runner's version texts");
    // An option that a subcommand does not know goes up to the app, so `list --runner r` means the
    // same as `--runner r list`.
    app.fallthrough();
    // None has to be allowed, since `withDefaultSubcommand` leaves `--help` and `--version`
    // without a subcommand.
    app.require_subcommand(0, 1);
    app.add_option("--runner", line.runner, "Name of the runner to create")->capture_default_str();
    auto* configFile = app.add_option("--config", line.configuration.file, "Connect with the configuration in FILE")
                           ->type_name("FILE");
    auto* configText = app.add_option("--config-text", line.configuration.text, "Connect with this configuration")
                           ->type_name("JSON");
    // Giving both is a usage error, so no order of precedence between file and text is needed.
    configFile->excludes(configText);

    auto* list = app.add_subcommand("list", "Print the runner's cameras, one a line: id, size, channels, depth, "
                                            "run mode, and vendor and model where the runner gives them");
    auto* settings = app.add_subcommand("settings", "Print a camera's settings document and its run mode by name");
    settings->add_option("camera", line.settingsCamera, "Camera id")->required();
    auto* version = app.add_subcommand("version", "Print the tool's version and the runner's version texts");
    auto* grab = app.add_subcommand("grab", "Grab frames and write them as image files (the default)");

    GrabOptions& options = line.grab;
    // Each `-c` takes exactly one id and repeated ones add up: `-c a -c b` selects both cameras.
    // Without these limits an option bound to a vector would also swallow the words that follow
    // it.
    grab->add_option("--camera,-c", options.cameraIds, "Camera to grab from (repeatable; default: all)")
        ->type_name("ID")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    // Parsed into a signed 64-bit field and checked here, so that a negative or too large count is
    // refused instead of wrapping in the cast to 32 bits.
    auto* frames = grab->add_option("--frames,-n", line.frames, "Frames per camera")
                       ->check(CLI::Range(std::int64_t{1}, std::int64_t{std::numeric_limits<std::uint32_t>::max()}))
                       ->capture_default_str();
    auto* duration = grab->add_option("--duration,-d", line.duration, "Grab for this long instead of a frame count")
                         ->type_name("SECONDS")
                         ->check(CLI::Range(0.001, 1e7));
    // Frame count, duration and --forever exclude each other in pairs. Only options that were
    // given count, so the default of 10 frames does not clash with a duration.
    duration->excludes(frames);
    auto* forever = grab->add_flag("--forever", options.forever,
                                   "Grab until Ctrl+C (or SIGTERM; then exit 0), or until no camera is left");
    forever->excludes(frames);
    forever->excludes(duration);
    auto* exposure = grab->add_option("--exposure", line.exposure, "Exposure time in microseconds")
                         ->check(CLI::Range(1, std::numeric_limits<std::int32_t>::max()));
    auto* gain = grab->add_option("--gain", line.gain, "Gain in percent")
                     ->check(CLI::Range(1, std::numeric_limits<std::int32_t>::max()));
    auto* frameRate = grab->add_option("--frame-rate", line.frameRate,
                                       "Frames per second of the cameras (their frameRate setting; 0: as fast as possible)")
                          ->type_name("FPS")
                          ->check(CLI::Range(0.0, 1e6));
    grab->add_option("--mode", line.mode, "Run mode; in software and hardware mode the tool triggers")
        ->check(CLI::IsMember({"continuous", "software", "hardware"}));
    grab->add_option("--trigger-rate", options.triggerRate, "Triggers per second per camera in trigger modes")
        ->type_name("HZ")
        ->check(CLI::Range(0.1, 10000.0))
        ->capture_default_str();
    grab->add_option("--scan", options.scanId, "Scan id to start the grab under")->capture_default_str();
    auto* output = grab->add_option("--output,-o", options.outputDir,
                                    "Folder for the files (default: a new folder grab-output/YYYYMMDD-HHMMSS)")
        ->type_name("DIR");
    grab->add_option("--name", options.namePattern,
                     "File-name pattern: {camera}, {frame} (6 digits), {scan}. The extension picks the format: "
                     ".png, .tif/.tiff, .pgm (grey), .ppm (RGB), .pnm, .raw (with a NAME.raw.json sidecar)")
        ->type_name("PATTERN")
        ->capture_default_str();
    grab->add_flag("--full-range", options.fullRange,
                   "Scale the samples of a sensor narrower than its container (12 bits in 16) to the full range; "
                   "PNG then records the sensor's bits in sBIT");
    grab->add_flag("--overwrite", options.overwrite, "Replace existing files");
    grab->add_flag("--discard", options.discard, "Count frames only, write nothing (throughput runs)");
    grab->add_option("--buffers", options.bufferCount, "Frame buffers between the cameras and the writer")
        ->check(CLI::Range(std::size_t{1}, std::size_t{256}))
        ->capture_default_str();
    grab->add_flag("--no-progress", line.noProgress, "Draw no progress bar even on a terminal");
    grab->add_flag("--rate-lines", options.rateLines,
                   "Print \"N frames/s\" (all cameras) on standard output at the end of each second of the grab");
    grab->add_flag("--json", line.json, "Print the summary as one JSON object (stable keys) instead of the table");
    for (CLI::App* subcommand : {list, settings, version, grab}) {
        subcommand->fallthrough();
        subcommand->footer("Common options, before or after the subcommand: --runner NAME, --config FILE, "
                           "--config-text JSON (see orvane_grab --help).");
    }
    // The bound is taken from the histogram's own constant, so the help follows a change of it:
    // 100 / 256 prints as "0.39 %".
    char latencyNote[256];
    std::snprintf(latencyNote, sizeof latencyNote,
                  "\nLatency percentiles come from a fixed-size histogram: each is within %.2f %% of the exact value "
                  "(the maximum is exact), so memory stays flat however long the grab.",
                  100.0 * LatencyHistogram::RelativeError);
    // Has to follow the loop above, which sets the footer anew and would drop the note.
    grab->footer(grab->get_footer() + latencyNote);

    std::vector<std::string> args = withDefaultSubcommand(argc, argv);
    // These point into the strings of `args`, which must therefore neither grow nor change until
    // the parse is done.
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    // The two help requests are themselves kinds of `ParseError` in CLI11, so their handlers must
    // come first; otherwise asking for help would end as a usage error.
    try {
        app.parse(static_cast<int>(pointers.size()), pointers.data());
    } catch (const CLI::CallForHelp& help) {
        // Grabbing is what runs without a subcommand, so the tool's own help shows grab's options too.
        if (!app.get_subcommands().empty()) return app.exit(help);
        // Reached by a plain `--help`, for which no subcommand was put in. `grab --help` has a
        // parsed subcommand and leaves through the return above.
        writeHelp(app.help() + "\nThe options of grab, which runs when no subcommand is named:\n\n" + grab->help(ProgramName));
        return ExitOk;
    } catch (const CLI::CallForAllHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        return fail(std::string(error.what()) + optionHint(app, args) + " (see --help)", ExitUsage);
    }

    // The count tells whether the option was given, whatever its text is.
    line.configuration.hasText = configText->count() > 0;
    try {
        if (list->parsed()) {
            // Collected first and written in one go: when the query throws halfway, standard
            // output stays empty and only the error line appears.
            std::ostringstream text;
            listCameras(line.runner, loadConfiguration(line.configuration), OrvaneClient::configurationOrigin(line.configuration),
                        text);
            writeStandardOutput(text.str());
        } else if (settings->parsed()) {
            std::ostringstream text;
            printCameraSettings(line.runner, loadConfiguration(line.configuration),
                                OrvaneClient::configurationOrigin(line.configuration), line.settingsCamera, text);
            writeStandardOutput(text.str());
        } else if (version->parsed() || line.version) {
            // The flag is looked at before grabbing, so `grab --version` prints the versions and
            // takes no frame, while `list --version` still lists.
            std::ostringstream text;
            printVersions(line.runner, text);
            writeStandardOutput(text.str());
        } else {
            // Its exit code is passed on as it is, since a grab can end in failure without
            // throwing.
            return runGrabCommand(line, duration->count() > 0, exposure->count() > 0, gain->count() > 0,
                                  output->count() > 0, frameRate->count() > 0);
        }
        return ExitOk;
    } catch (const ToolError& error) {
        return fail(error.what(), ExitError);
    } catch (const System::Exception& error) {
        return fail(error.Message().toUtf8(), ExitError);
    } catch (const std::exception& error) {
        return fail(error.what(), ExitError);
    } catch (...) {
        // Whatever else is thrown still ends in one error line and exit code 1 instead of
        // terminating the process.
        return fail("unknown error", ExitError);
    }
}
