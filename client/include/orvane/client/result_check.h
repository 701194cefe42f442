// The client layer's errors and its one way of telling a runner's negative result: the operation, what
// it concerned, the runner's logged reason and the code's name, on one line. The codes belong to the
// runner library.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace OrvaneClient {

/// A problem an application's user can act on: a runner that failed an operation, an unknown camera, a
/// configuration that cannot be read. `what()` is one line, without the program's name.
class ClientError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A runner operation that returned a negative result code; `result()` is that code.
class ResultError : public ClientError {
public:
    ResultError(const std::string& message, std::int32_t result) : ClientError(message), mResult(result) {}

    /// Returns the runner's result code.
    [[nodiscard]] std::int32_t result() const noexcept { return mResult; }

private:
    std::int32_t mResult;
};

/// One result code of the runner library's table and its name.
struct ResultCodeEntry {
    std::int32_t code;
    const char* name;  ///< static text
};

/// Returns the runner library's result codes from Ok (0) down to the last one it names, in that order:
/// the one table every front end takes its names from. Safe on any thread.
[[nodiscard]] std::vector<ResultCodeEntry> resultCodeTable();

/// Returns the name of the runner's result code `code` ("BadParameter" for -3) from the runner library's
/// table, or an empty text for a number outside it. Safe on any thread.
[[nodiscard]] std::string resultCodeName(std::int32_t code);

/// Returns "camera 'ID'", the subject of a camera's operation in an error line.
[[nodiscard]] std::string cameraSubject(const std::string& cameraId);
/// Returns "runner 'NAME'", the subject of a runner's operation in an error line.
[[nodiscard]] std::string runnerSubject(const std::string& runnerName);

/// Returns "OPERATION of SUBJECT failed: REASON (NAME, result code N)": without " of SUBJECT" when
/// `subject` is empty, "failed: NAME (result code N)" when `reason` is empty, and without the name for a
/// code the table lacks. `reason` is put on one line (see `oneLine`).
[[nodiscard]] std::string failureText(const std::string& operation, const std::string& subject, std::int32_t result,
                                      const std::string& reason = {});

/// Throws ResultError with `failureText` when `result` is negative; returns `result` otherwise.
std::int32_t checkResult(std::int32_t result, const std::string& operation, const std::string& subject,
                         const std::string& reason = {});

/// Returns `text` on one line: each line break (a facade's message puts the parameter name on a line of
/// its own) becomes "; ", a final one is dropped.
[[nodiscard]] std::string oneLine(const std::string& text);

}  // namespace OrvaneClient
