// Which camera the running monitor opens when the user picks one: the settings' choice at
// once, and the program's --camera only until a camera is picked.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "controller_harness.h"
#include "store/settings.h"

namespace trellan::testing {
namespace {

SettingsPatch cameraPatch(std::optional<std::string> id) {
    SettingsPatch patch;
    patch.cameraDeviceId = std::move(id);
    return patch;
}

TEST(ControllerCameraChoice, APickedCameraOpensAtOnceAndEndsTheRunsOverride) {
    struct Case {
        const char* name;
        std::optional<std::string> override;
        std::optional<std::string> stored;
        std::function<void(ControllerHarness&)> act;
        std::vector<std::string> requests;  // every camera opened, in order ("" = default)
    };
    const Case cases[] = {
        {"a new choice replaces the open camera",
         std::nullopt,
         "file:/videos/a.mp4",
         [](ControllerHarness& h) {
             h.controller->handle(command::ChangeSettings{cameraPatch("demo")});
         },
         {"file:/videos/a.mp4", "demo"}},
        {"back to the default webcam",
         std::nullopt,
         "demo",
         [](ControllerHarness& h) {
             h.controller->handle(command::ChangeSettings{cameraPatch(std::nullopt)});
         },
         {"demo", ""}},
        {"--camera wins over the stored choice until a pick",
         "demo",
         "file:/videos/a.mp4",
         [](ControllerHarness& h) {
             h.controller->handle(command::ChangeSettings{cameraPatch("/dev/video4")});
         },
         {"demo", "/dev/video4"}},
        {"picking the stored camera ends --camera too",
         "demo",
         "file:/videos/a.mp4",
         [](ControllerHarness& h) {
             h.controller->handle(command::ChangeSettings{cameraPatch("file:/videos/a.mp4")});
         },
         {"demo", "file:/videos/a.mp4"}},
        {"another change keeps --camera and the open camera",
         "demo",
         "file:/videos/a.mp4",
         [](ControllerHarness& h) {
             SettingsPatch patch;
             patch.nudgeThreshold = 70;
             h.controller->handle(command::ChangeSettings{patch});
         },
         {"demo"}},
        {"a camera stored by another program ends --camera",
         "demo",
         std::nullopt,
         [](ControllerHarness& h) {
             Settings s = defaultSettings();
             s.cameraDeviceId = "/dev/video2";
             ASSERT_TRUE(h.store.set(kSettingsKey, settingsToJson(s).dump()));
             h.advance(1000);
         },
         {"demo", "/dev/video2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerHarness h;
        h.onboarded();
        if (c.stored) {
            Settings s = defaultSettings();
            s.cameraDeviceId = c.stored;
            ASSERT_TRUE(h.store.set(kSettingsKey, settingsToJson(s).dump()));
        }
        h.cameraOverride = c.override;
        h.start();
        c.act(h);
        h.advance(500);
        EXPECT_EQ(h.cameras.requests, c.requests);
    }
}

}  // namespace
}  // namespace trellan::testing
