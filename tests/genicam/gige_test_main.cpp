// The GigE Vision tests' program: a network of its own first, then the tests. A test process that shares
// the machine's loopback would need the standard control port free there.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "fake_gige_camera.h"

int main(int argc, char** argv) {
    // Before GoogleTest or any library starts a thread: a namespace is entered by one thread only.
    std::string reason;
    if (!OrvaneGenicamTest::enterOwnNetwork(reason)) {
        std::fprintf(stderr, "GigE Vision tests: %s; they run on the machine's loopback\n", reason.c_str());
        // The check that the tests are independent of the machine's port cannot be made here.
        const char* required = std::getenv("ORVANE_REQUIRE_OWN_NETWORK");
        if (required != nullptr && std::string(required) == "1") return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
