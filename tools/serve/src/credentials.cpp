// The users a server admits, parsed from lines of `user:password` and read from where the user keeps them.
#include "credentials.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvane/client/result_check.h"

namespace OrvaneServe {

using OrvaneClient::ClientError;

// Turns a credentials source into a list of users, or fails with a ClientError that names the
// source. The source's form picks the reader: standard input, an environment variable, or a file
// whose type and mode are checked on the open descriptor before a byte is read. All three hand
// their whole text to the one parser, so the line rules and errors are the same for each.
std::vector<Credential> parseCredentials(const std::string& text, const std::string& origin) {
    std::vector<Credential> credentials;
    std::set<std::string> users;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        // Accepts files with CRLF line ends; otherwise the carriage return would become part of
        // the password.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // The line is never quoted in an error: it holds a password.
        const std::string where = origin + ", line " + std::to_string(number);
        // The first colon splits the line, so a password may contain colons but a user may not:
        // "ann:a:b" gives user "ann" and password "a:b".
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos) throw ClientError(where + ": expected user:password");
        Credential credential{line.substr(0, colon), line.substr(colon + 1)};
        if (credential.user.empty()) throw ClientError(where + ": the user is empty");
        if (credential.password.empty()) throw ClientError(where + ": the password is empty");
        if (!users.insert(credential.user).second) {
            throw ClientError(where + ": user '" + credential.user + "' is given twice");
        }
        credentials.push_back(std::move(credential));
    }
    if (credentials.empty()) throw ClientError(origin + " names no user (expected lines of user:password)");
    return credentials;
}

namespace {

std::string readFileOwnerOnly(const std::string& path) {
    const std::string origin = "credentials file '" + path + "'";
    // Not blocking: a FIFO's open would wait for a writer for ever before the check below could refuse it.
    // A regular file's reads ignore the flag.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw ClientError("cannot read " + origin + ": " + std::strerror(errno));
    struct stat status {};
    // Checks the open descriptor rather than the path, so the file examined is the file read even
    // if the path is replaced meanwhile.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        throw ClientError("cannot read " + origin + ": not a regular file");
    }
    // Any group or other bit refuses the file, not just the read bits: 0600 and 0400 pass, 0640
    // and 0610 do not.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        throw ClientError(origin + " may be read by others; make it the owner's only (chmod 600)");
    }
    std::string text;
    char block[4096];
    for (;;) {
        const ssize_t got = read(fd, block, sizeof block);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            // Saved first because close may overwrite errno.
            const int error = errno;
            close(fd);
            throw ClientError("cannot read " + origin + ": " + std::strerror(error));
        }
        text.append(block, static_cast<std::size_t>(got));
    }
    close(fd);
    return text;
}

}  // namespace

std::vector<Credential> loadCredentials(const std::string& source) {
    if (source == "-") {
        const std::string text{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
        return parseCredentials(text, "standard input");
    }
    // Matches the prefix at position 0 only. A file whose name begins this way, or is just "-",
    // can still be given with a path such as "./-".
    if (source.rfind("env:", 0) == 0) {
        const std::string name = source.substr(4);
        // A bare "env:" is reported as not set; a variable that is set but empty goes on to the
        // parser, which reports that it names no user.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value == nullptr) throw ClientError("environment variable '" + name + "' is not set");
        return parseCredentials(value, "environment variable '" + name + "'");
    }
    return parseCredentials(readFileOwnerOnly(source), "credentials file '" + source + "'");
}

}  // namespace OrvaneServe
