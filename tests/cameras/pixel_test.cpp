// The pixels of generated frames: every ramp sample against the documented formula, exposure and gain
// scaling with clipping, and the moving pattern's range and motion.
#include <algorithm>

#include <gtest/gtest.h>

#include "camera_runner_support.h"

namespace CameraRunnerTest {
namespace {

using namespace OrvaneCameras;

// Generates frames from virtual cameras and checks their pixels against values worked out on the
// test's side. For the ramp pattern one RampCase serves twice: it is turned into the camera's
// configuration, and its numbers go into the formula that each received sample is compared with.
// Exposure and gain are applied by calls on the runner, so changes during a grab can be tested as
// well. The moving pattern has no such formula here; its tests check the value range and the bar's
// progress from frame to frame.
struct RampCase {
    const char* name;
    int width;
    int height;
    int channels;
    // Bits each sample takes up in the buffer, 8 or 16 in these cases; divided by 8 it gives the
    // bytes per sample.
    int bitDepth;
    // Bits that carry the value, at most bitDepth: with 12 sensor bits in a 16-bit container the
    // largest sample is 4095.
    int sensorBits;
    // Exposure 10000 with gain 100 leaves the ramp unscaled. 20000 with 150 gives 2 x 1.5 = 3
    // times the value, clipped at the sensor's maximum.
    std::int32_t exposure;
    std::int32_t gain;
};

// Exposure and gain are left out of the text, so a caller whose case differs from the starting
// values must set them on the runner. The text ends in the closing brace, which the test with a
// pool size relies on.
std::string rampCamera(const RampCase& ramp) {
    return "{\"id\": \"r\", \"width\": " + std::to_string(ramp.width) + ", \"height\": " + std::to_string(ramp.height) +
           ", \"channels\": " + std::to_string(ramp.channels) + ", \"bitDepth\": " + std::to_string(ramp.bitDepth) +
           ", \"sensorBits\": " + std::to_string(ramp.sensorBits) + ", \"frameRate\": 0, \"pattern\": \"ramp\"}";
}

// Returns how many samples differ from the formula; reports the first few.
std::size_t rampMismatches(const SeenFrame& frame, const RampCase& ramp) {
    std::size_t mismatches = 0;
    for (int y = 0; y < ramp.height; ++y) {
        for (int x = 0; x < ramp.width; ++x) {
            for (int c = 0; c < ramp.channels; ++c) {
                // Samples lie row by row with the channels side by side and no padding. At width
                // 301 with 3 channels, x 2, y 1, c 1 is sample (301 + 2) * 3 + 1 = 910. This
                // counts samples, not bytes; sampleAt gets the bit depth to find the bytes.
                const std::size_t index = (static_cast<std::size_t>(y) * ramp.width + x) * ramp.channels + c;
                // Uses the number the frame itself carries, so the check does not depend on the
                // frame's position in the recorder.
                const std::uint32_t expected =
                    rampSample(x, y, c, frame.frameSeq, ramp.exposure, ramp.gain, ramp.sensorBits);
                const std::uint32_t actual = sampleAt(frame.pixels, index, ramp.bitDepth);
                // The count rises for each differing sample, but only three are printed; a wrong
                // frame of 4200 x 3 could otherwise print 12600 messages.
                if (actual != expected && ++mismatches <= 3) {
                    ADD_FAILURE() << "frame " << frame.frameSeq << " x " << x << " y " << y << " c " << c << ": "
                                  << actual << " != " << expected;
                }
            }
        }
    }
    return mismatches;
}

TEST(VirtualPixels, RampFramesFollowTheFormulaSampleBySample) {
    // Widths 300, 301 and 4200 exceed the 256 or 4096 values of their sensors, so a single row
    // runs past the whole value range.
    const RampCase cases[] = {
        {"8-bit grey", 300, 7, 1, 8, 8, 10000, 100},
        {"8-bit RGB", 301, 5, 3, 8, 8, 10000, 100},
        {"16-bit container, 12-bit sensor", 4200, 3, 1, 16, 12, 10000, 100},
        {"16-bit RGB, 16-bit sensor", 70, 4, 3, 16, 16, 10000, 100},
        {"exposure and gain triple and clip", 260, 4, 1, 8, 8, 20000, 150},
        {"exposure and gain scale down with flooring", 90, 6, 3, 16, 16, 3333, 77},
        {"1-bit sensor in an 8-bit container", 9, 9, 1, 8, 1, 10000, 100},
    };
    for (const RampCase& ramp : cases) {
        SCOPED_TRACE(ramp.name);
        FrameRecorder recorder(true);
        ScopedRunner runner(&recorder);
        ASSERT_EQ(runner->connectOrvane(configWith({rampCamera(ramp)})), Ok);
        // Set before the grab starts, so that the first frame already has to show the scaling.
        ASSERT_EQ(runner->setExposure("r", ramp.exposure), Ok);
        ASSERT_EQ(runner->setGain("r", ramp.gain), Ok);
        ASSERT_EQ(runner->startGrab("r", 1, 3, Json::Value()), Ok);
        ASSERT_TRUE(recorder.waitForFrames(3));
        for (const SeenFrame& frame : recorder.frames()) {
            EXPECT_EQ(frame.width, ramp.width);
            EXPECT_EQ(frame.height, ramp.height);
            EXPECT_EQ(frame.channel, ramp.channels);
            EXPECT_EQ(frame.bitDepth, ramp.bitDepth);
            // An ASSERT, because the comparison below indexes the pixels by the case's dimensions
            // and would read past the end of a shorter frame. For 70 x 4 RGB at 16 bits the size
            // is 70 * 4 * 3 * 2 = 1680 bytes.
            ASSERT_EQ(frame.size, static_cast<std::size_t>(ramp.width) * ramp.height * ramp.channels * (ramp.bitDepth / 8));
            EXPECT_EQ(rampMismatches(frame, ramp), 0U);
        }
    }
}

TEST(VirtualPixels, RampFramesPaintedAheadFollowTheFormulaOverMoreThanAPeriod) {
    // Frames tall beside the ramp's period in rows are windows into buffers painted ahead; every frame
    // number of a period and past it, both parities, and an odd pool that gives each buffer both.
    struct AheadCase {
        RampCase ramp;
        // More frames than the sensor has values: 300 against 256, 40 against 16 and 5 against 2.
        int frames;
    };
    const AheadCase cases[] = {
        {{"8-bit grey, 512 rows", 5, 512, 1, 8, 8, 10000, 100}, 300},
        {{"16-bit RGB, 4-bit sensor, 40 rows", 3, 40, 3, 16, 4, 20000, 100}, 40},
        {{"1-bit sensor, 4 rows", 2, 4, 1, 8, 1, 10000, 100}, 5},
    };
    for (const AheadCase& ahead : cases) {
        const RampCase& ramp = ahead.ramp;
        SCOPED_TRACE(ramp.name);
        FrameRecorder recorder(true);
        ScopedRunner runner(&recorder);
        std::string camera = rampCamera(ramp);
        // Inserts before the last character, the closing brace, so the text stays valid JSON.
        camera.insert(camera.size() - 1, ", \"poolSize\": 3");
        ASSERT_EQ(runner->connectOrvane(configWith({camera})), Ok);
        // Gain is not set here: the cases hold 100, which the check takes as the gain a camera
        // starts with.
        ASSERT_EQ(runner->setExposure("r", ramp.exposure), Ok);
        ASSERT_EQ(runner->startGrab("r", 1, static_cast<std::uint32_t>(ahead.frames), Json::Value()), Ok);
        ASSERT_TRUE(recorder.waitForFrames(static_cast<std::size_t>(ahead.frames)));
        const std::vector<SeenFrame> frames = recorder.frames();
        ASSERT_EQ(frames.size(), static_cast<std::size_t>(ahead.frames));
        for (const SeenFrame& frame : frames) {
            ASSERT_EQ(frame.size, static_cast<std::size_t>(ramp.width) * ramp.height * ramp.channels * (ramp.bitDepth / 8));
            // Stops at the first wrong frame, since up to 300 frames with three messages each
            // would bury the cause.
            ASSERT_EQ(rampMismatches(frame, ramp), 0U);
        }
    }
}

TEST(VirtualPixels, ExposureChangeReachesFramesPaintedAhead) {
    FrameRecorder recorder(true);
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({R"({"id": "r", "width": 4, "height": 512, "frameRate": 0})"})), Ok);
    ASSERT_EQ(runner->changeRunMode("r", OrvaneIF::RunMode::SW_TRIGGER), Ok);
    ASSERT_EQ(runner->startGrab("r", 0, 0, Json::Value()), Ok);
    // Software triggers fix the number of frames made before the change, which a free-running
    // camera would leave to chance.
    for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(runner->swtrigger("r"), Ok);
    // All five frames must have arrived before the exposure changes; otherwise a late one could be
    // painted with the new value and the split at index 5 would not hold.
    ASSERT_TRUE(recorder.waitForFrames(5));
    ASSERT_EQ(runner->setExposure("r", 5000), Ok);
    for (int frame = 0; frame < 5; ++frame) ASSERT_EQ(runner->swtrigger("r"), Ok);
    ASSERT_TRUE(recorder.waitForFrames(10));
    ASSERT_EQ(runner->stopGrab("r"), Ok);
    const std::vector<SeenFrame> frames = recorder.frames();
    // Spells out what the configuration above leaves to defaults: one channel, 8 bits and the ramp
    // pattern. A change of those defaults would fail this test.
    const RampCase before{"before", 4, 512, 1, 8, 8, 10000, 100};
    const RampCase after{"after", 4, 512, 1, 8, 8, 5000, 100};
    for (std::size_t index = 0; index < frames.size(); ++index) {
        SCOPED_TRACE(index);
        // Frames 0 to 4 must follow exposure 10000 and frames 5 to 9 exposure 5000, so no buffer
        // painted before the change may be handed out after it.
        EXPECT_EQ(rampMismatches(frames[index], index < 5 ? before : after), 0U);
    }
}

// The same change on frames of two rows instead of 512, with one trigger on each side of it. The
// frame's extra data must name the new exposure too, so pixels and description agree.
TEST(VirtualPixels, ExposureChangeWhileGrabbingReachesALaterFrame) {
    FrameRecorder recorder(true);
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({R"({"id": "r", "width": 16, "height": 2, "frameRate": 0})"})), Ok);
    ASSERT_EQ(runner->changeRunMode("r", OrvaneIF::RunMode::SW_TRIGGER), Ok);
    ASSERT_EQ(runner->startGrab("r", 0, 0, Json::Value()), Ok);
    ASSERT_EQ(runner->swtrigger("r"), Ok);
    ASSERT_TRUE(recorder.waitForFrames(1));
    ASSERT_EQ(runner->setExposure("r", 5000), Ok);
    ASSERT_EQ(runner->swtrigger("r"), Ok);
    ASSERT_TRUE(recorder.waitForFrames(2));
    ASSERT_EQ(runner->stopGrab("r"), Ok);
    const std::vector<SeenFrame> frames = recorder.frames();
    const RampCase before{"before", 16, 2, 1, 8, 8, 10000, 100};
    const RampCase after{"after", 16, 2, 1, 8, 8, 5000, 100};
    EXPECT_EQ(rampMismatches(frames[0], before), 0U);
    EXPECT_EQ(rampMismatches(frames[1], after), 0U);
    EXPECT_EQ(parseJson(frames[1].extraData)["exposure"].asInt(), 5000);
}

TEST(VirtualPixels, MovingPatternStaysInRangeAndMoves) {
    const std::vector<std::pair<std::string, int>> cases = {
        {R"({"id": "m", "width": 200, "height": 120, "channels": 3, "frameRate": 0, "pattern": "moving"})", 8},
        {R"({"id": "m", "width": 64, "height": 64, "bitDepth": 16, "sensorBits": 10, "frameRate": 0, "pattern": "moving"})", 16},
        {R"({"id": "m", "width": 1, "height": 1, "frameRate": 0, "pattern": "moving"})", 8},
    };
    for (const auto& [camera, bitDepth] : cases) {
        SCOPED_TRACE(camera);
        FrameRecorder recorder(true);
        ScopedRunner runner(&recorder);
        ASSERT_EQ(runner->connectOrvane(configWith({camera})), Ok);
        // Read back from the runner, because two of the three configurations do not give it.
        const int sensorBits = runner->getCameraSetting("m")["sensorBits"].asInt();
        ASSERT_EQ(runner->startGrab("m", 0, 12, Json::Value()), Ok);
        ASSERT_TRUE(recorder.waitForFrames(12));
        const std::vector<SeenFrame> frames = recorder.frames();
        for (const SeenFrame& frame : frames) {
            const std::size_t samples = frame.pixels.size() / static_cast<std::size_t>(bitDepth / 8);
            std::uint32_t highest = 0;
            for (std::size_t index = 0; index < samples; ++index) highest = std::max(highest, sampleAt(frame.pixels, index, bitDepth));
            // With 10 sensor bits each sample must stay below 1024, although the 16-bit container
            // could hold more.
            EXPECT_LT(highest, 1U << sensorBits);
        }
        // A single pixel may well look the same in two frames, so motion is asked for only in the
        // wider images.
        if (frames[0].width > 1) {
            EXPECT_NE(frames[0].pixels, frames[11].pixels);
        }
    }
}

// A default grab is ten frames: they must show the bar cross the image, not sit in one corner.
TEST(VirtualPixels, MovingBarCrossesTheImageInTenFrames) {
    // Must match the width and height written out in the configuration text below.
    constexpr int Width = 640;
    constexpr int Height = 480;
    FrameRecorder recorder(true);
    ScopedRunner runner(&recorder);
    ASSERT_EQ(runner->connectOrvane(configWith({R"({"id": "m", "width": 640, "height": 480, "channels": 3, "frameRate": 0, "pattern": "moving"})"})),
              Ok);
    ASSERT_EQ(runner->startGrab("m", 0, 10, Json::Value()), Ok);
    ASSERT_TRUE(recorder.waitForFrames(10));
    const std::vector<SeenFrame> frames = recorder.frames();
    // The bottom right corner is background in the first frame: the bar starts at the top left.
    const std::uint8_t* background = &frames[0].pixels[(static_cast<std::size_t>(Height) * Width - 1) * 3];
    // Below any possible share, so the first frame passes the comparison with its predecessor.
    double previousMiddle = -1.0;
    for (const SeenFrame& frame : frames) {
        SCOPED_TRACE("frame " + std::to_string(frame.frameSeq));
        // Where along the diagonal the bar lies: the mean of (x + y) over the pixels that are not
        // background, below the digits' box, as a share of the diagonal.
        double sum = 0;
        std::size_t count = 0;
        for (int y = Height / 8; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const std::uint8_t* pixel = &frame.pixels[(static_cast<std::size_t>(y) * Width + x) * 3];
                if (std::equal(pixel, pixel + 3, background)) continue;
                sum += x + y;
                ++count;
            }
        }
        // Must come before the division: without any bar pixel the mean would be 0 / 0.
        ASSERT_GT(count, 0U) << "no bar in the frame";
        // The largest x + y is 639 + 479 = 1118, so the share runs from 0 at the top left to 1 at
        // the bottom right.
        const double middle = sum / static_cast<double>(count) / (Width + Height - 2);
        EXPECT_GT(middle, previousMiddle) << "the bar does not move on";
        previousMiddle = middle;
        if (frame.frameSeq == 0) {
            // Rows above 60 are skipped, so even a bar in the corner gives at least 60 / 1118,
            // about 0.05; the limit of 0.2 leaves room for that.
            EXPECT_LT(middle, 0.2);
        }
        if (frame.frameSeq == 9) {
            EXPECT_GT(middle, 0.85);
        }
    }
}

}  // namespace
}  // namespace CameraRunnerTest
