// The users a server admits: read from a file, an environment variable or standard input, never from the
// command line's plain text. Checking a client's password belongs to the RTSP server library.
#pragma once

#include <string>
#include <vector>

namespace OrvaneServe {

/// One user a server admits.
struct Credential {
    std::string user;
    std::string password;
};

/// Returns the users of `text`: one `user:password` a line (the password runs to the line's end), blank
/// lines and lines starting with `#` skipped. `origin` names the text's source in errors. Throws
/// ClientError for a line without a colon, an empty user or password, a user twice, or no user at all.
[[nodiscard]] std::vector<Credential> parseCredentials(const std::string& text, const std::string& origin);

/// Returns the users of `source`: "-" reads standard input to its end, "env:NAME" the environment
/// variable NAME, anything else names a file that only its owner may read (as ssh asks of its keys), so
/// that passwords do not leak through a file others can read. Throws ClientError naming the source.
[[nodiscard]] std::vector<Credential> loadCredentials(const std::string& source);

}  // namespace OrvaneServe
