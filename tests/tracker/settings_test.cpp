#include "settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Settings, DefaultsPointAtALocalSimulator) {
    ::unsetenv("CAMERA_ADDRESS");
    ::setenv("ROBOT_HOST", "", 1);  // empty counts as unset
    ::unsetenv("CAMERA_DEVICE");
    const settings::Settings s = settings::fromEnvironment();
    EXPECT_EQ(s.camera.url, "http://127.0.0.1:8080/mjpg/video.mjpg");
    EXPECT_EQ(s.robotHost, "127.0.0.1");
    EXPECT_EQ(s.cameraDevice, "0");
}

TEST(Settings, EnvironmentOverridesEachSetting) {
    ::setenv("CAMERA_ADDRESS", "camera.lab:81", 1);
    ::setenv("ROBOT_HOST", "robot.lab", 1);
    ::setenv("CAMERA_DEVICE", "clip.avi", 1);
    const settings::Settings s = settings::fromEnvironment();
    EXPECT_EQ(s.camera.url, "http://camera.lab:81/mjpg/video.mjpg");
    EXPECT_EQ(s.robotHost, "robot.lab");
    EXPECT_EQ(s.cameraDevice, "clip.avi");
    ::unsetenv("CAMERA_ADDRESS");
    ::unsetenv("ROBOT_HOST");
    ::unsetenv("CAMERA_DEVICE");
}

TEST(Settings, DeviceIndexOnlyForWholeNumbers) {
    struct Case {
        const char* text;
        bool isIndex;
        int index;
    };
    const Case cases[] = {{"0", true, 0}, {"2", true, 2}, {"", false, 0}, {"-1", false, 0},
                          {"video.avi", false, 0}, {"1x", false, 0}, {"99999999999", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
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
    const Case cases[] = {{"", 0}, {"150", 150}, {"60000", 60000}, {"60001", 0}, {"-5", 0}, {"12ms", 0}, {"x", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ::setenv("RT_TEST_STEP_DELAY_MS", c.text, 1);
        EXPECT_EQ(settings::fromEnvironment().testStepDelayMs, c.delayMs);
    }
    ::unsetenv("RT_TEST_STEP_DELAY_MS");
}

}  // namespace
