// Runs a command while the machine's GigE Vision control port on 127.0.0.1 is taken, as another emulator
// or a camera program takes it: `orvane_hold_control_port COMMAND [ARGUMENT]...`. The port is bound here,
// or found bound by another program already, and the socket is handed on to the command, which holds it
// until it ends. Exits with the command's status, or 2 when the port can be neither bound nor found taken.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvane_hold_control_port COMMAND [ARGUMENT]...\n");
        return 2;
    }
    const int port = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(3956);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (port < 0 || (::bind(port, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EADDRINUSE)) {
        std::fprintf(stderr, "orvane_hold_control_port: cannot take 127.0.0.1:3956/udp: %s\n", std::strerror(errno));
        return 2;
    }
    std::fprintf(stderr, "orvane_hold_control_port: 127.0.0.1:3956/udp is taken while %s runs\n", argv[1]);
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "orvane_hold_control_port: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 2;
}
