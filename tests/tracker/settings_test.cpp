/*
 * Checks how text from environment variables becomes settings, which values are refused and what
 * is used in their place. Tests either set variables and call fromEnvironment, which builds a new
 * Settings from their current values, or pass text straight to a single parser. Variables belong
 * to the whole process, so tests that give one a real value unset it at the end to keep it out of
 * later tests.
 */
#include "environment.hpp"
#include "settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Settings, DefaultsPointAtALocalSimulator) {
    // Clears whatever the calling shell may have exported, so that the defaults decide the result.
    environment::unsetVariable("CAMERA_ADDRESS");
    environment::setVariable("ROBOT_HOST", "", /*keepExisting=*/false);  // empty counts as unset
    environment::unsetVariable("CAMERA_DEVICE");
    const settings::Settings s = settings::fromEnvironment();
    EXPECT_EQ(s.camera.url, "http://127.0.0.1:8080/mjpg/video.mjpg");
    EXPECT_EQ(s.robotHost, "127.0.0.1");
    EXPECT_EQ(s.cameraDevice, "0");
}

TEST(Settings, EnvironmentOverridesEachSetting) {
    environment::setVariable("CAMERA_ADDRESS", "camera.lab:81", /*keepExisting=*/false);
    environment::setVariable("ROBOT_HOST", "robot.lab", /*keepExisting=*/false);
    environment::setVariable("CAMERA_DEVICE", "clip.avi", /*keepExisting=*/false);
    const settings::Settings s = settings::fromEnvironment();
    // The variable holds just host and port; the scheme and the video path are added around it.
    EXPECT_EQ(s.camera.url, "http://camera.lab:81/mjpg/video.mjpg");
    EXPECT_EQ(s.robotHost, "robot.lab");
    EXPECT_EQ(s.cameraDevice, "clip.avi");
    environment::unsetVariable("CAMERA_ADDRESS");
    environment::unsetVariable("ROBOT_HOST");
    environment::unsetVariable("CAMERA_DEVICE");
}

TEST(Settings, PageAddressIsHostAndPortOrOff) {
    using Kind = settings::PageAddress::Kind;
    struct Case {
        const char* text;
        Kind kind;
        const char* host;
        int port;
    };
    // Ports run from 1 to 65535, so 0 and 65536 are refused, as is trailing text such as 80a. The
    // brackets of an IPv6 host are dropped from the result. Only lower-case off switches the page
    // off, and empty text is unset, not invalid.
    const Case cases[] = {
        {"", Kind::kUnset, "", 0},
        {"off", Kind::kOff, "", 0},
        {"127.0.0.1:8090", Kind::kAddress, "127.0.0.1", 8090},
        {"0.0.0.0:80", Kind::kAddress, "0.0.0.0", 80},
        {"[::1]:8090", Kind::kAddress, "::1", 8090},
        {"localhost:65535", Kind::kAddress, "localhost", 65535},
        {"127.0.0.1", Kind::kInvalid, "", 0},
        {"127.0.0.1:", Kind::kInvalid, "", 0},
        {":8090", Kind::kInvalid, "", 0},
        {"127.0.0.1:0", Kind::kInvalid, "", 0},
        {"127.0.0.1:65536", Kind::kInvalid, "", 0},
        {"127.0.0.1:80a", Kind::kInvalid, "", 0},
        {"OFF", Kind::kInvalid, "", 0},
        {"a b:80", Kind::kInvalid, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const settings::PageAddress page = settings::parsePageAddress(c.text);
        EXPECT_EQ(page.kind, c.kind);
        EXPECT_EQ(page.host, c.host);
        EXPECT_EQ(page.port, c.port);
        if (c.kind == Kind::kInvalid) {
            // rfind with position 0 can match only at the very start, so this tests the beginning
            // of the message and leaves the rest free.
            EXPECT_EQ(page.error.rfind(std::string("PAGE_ADDRESS=") + c.text + ": expected host:port", 0), 0u)
                << page.error;
        }
    }
    // The same parser result must also arrive through fromEnvironment, and unsetting the variable
    // must bring back kUnset.
    environment::setVariable("PAGE_ADDRESS", "127.0.0.2:9000", /*keepExisting=*/false);
    EXPECT_EQ(settings::fromEnvironment().page.port, 9000);
    environment::unsetVariable("PAGE_ADDRESS");
    EXPECT_EQ(settings::fromEnvironment().page.kind, Kind::kUnset);
}

TEST(Settings, DeviceIndexOnlyForWholeNumbers) {
    struct Case {
        const char* text;
        bool isIndex;
        int index;
    };
    // A sign, trailing letters or a number too large for an int make the text a name instead of an
    // index.
    const Case cases[] = {{"0", true, 0}, {"2", true, 2}, {"", false, 0}, {"-1", false, 0},
                          {"video.avi", false, 0}, {"1x", false, 0}, {"99999999999", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A value no case expects, so an accepted index must really have been written. What it
        // holds after a refusal is not checked.
        int index = -5;
        EXPECT_EQ(settings::deviceIndex(c.text, index), c.isIndex);
        if (c.isIndex) {
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST(Settings, TestStepDelayIsAWholeNumberOfMillisecondsOrNone) {
    struct Case {
        const char* text;
        int delayMs;
    };
    // 60000 is the largest delay accepted. A larger one is not cut down to the limit but gives 0,
    // the same as no delay, and so does text with a unit such as 12ms.
    const Case cases[] = {{"", 0}, {"150", 150}, {"60000", 60000}, {"60001", 0}, {"-5", 0}, {"12ms", 0}, {"x", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        environment::setVariable("RT_TEST_STEP_DELAY_MS", c.text, /*keepExisting=*/false);
        EXPECT_EQ(settings::fromEnvironment().testStepDelayMs, c.delayMs);
    }
    environment::unsetVariable("RT_TEST_STEP_DELAY_MS");
}

TEST(Settings, HogSearchIsExactOrCellsAndAnythingElseIsRefusedNamingBoth) {
    using settings::HogSearch;
    struct Case {
        const char* text;
        HogSearch search;
        const char* error;  // "" when taken
    };
    // The match is exact in case and spacing. A refused value falls back to kExact and fills the
    // error, so callers must look at the error to tell it from a chosen exact. The newline is
    // shown as a backslash and n, which keeps the message on one line.
    const Case cases[] = {
        {"", HogSearch::kExact, ""},  // unset or empty: the default
        {"exact", HogSearch::kExact, ""},
        {"cells", HogSearch::kCells, ""},
        {"Cells", HogSearch::kExact, "HOG_SEARCH \"Cells\": give exact (the default) or cells"},
        {"cells ", HogSearch::kExact, "HOG_SEARCH \"cells \": give exact (the default) or cells"},
        {"fast", HogSearch::kExact, "HOG_SEARCH \"fast\": give exact (the default) or cells"},
        {"cells\nexact", HogSearch::kExact, "HOG_SEARCH \"cells\\nexact\": give exact (the default) or cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        environment::setVariable("HOG_SEARCH", c.text, /*keepExisting=*/false);
        const settings::Settings s = settings::fromEnvironment();
        EXPECT_EQ(s.hogSearch, c.search);
        EXPECT_EQ(s.hogSearchError, c.error);
    }
    environment::unsetVariable("HOG_SEARCH");
}

}  // namespace
