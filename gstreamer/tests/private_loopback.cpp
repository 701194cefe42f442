// Entering a network namespace of one's own and bringing its loopback up.
#include "private_loopback.h"

#include <cstring>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace OrvaneGstTest {

bool enterPrivateLoopback() noexcept {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    // A new namespace has its loopback down: nothing would reach 127.0.0.1.
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (control < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(control, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_RUNNING);
        up = ::ioctl(control, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(control);
    return up;
}

}  // namespace OrvaneGstTest
