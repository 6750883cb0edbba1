// The camera picker's entries, the one in use and its note.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "views/rules/camera_picker.h"

namespace trellan::views {
namespace {

// A webcam listed by a stable by-id path whose device node is /dev/video0, so a stored node can be
// matched to it.
const CameraDevice kLaptop{"/dev/v4l/by-id/usb-Chicony-video-index0", "Integrated Camera",
                           "/dev/video0"};
// Two webcams with one name and different nodes, so the labels have to tell them apart.
const CameraDevice kBrioA{"/dev/video2", "Logitech BRIO", "/dev/video2"};
const CameraDevice kBrioB{"/dev/video4", "Logitech BRIO", "/dev/video4"};

using Ids = std::vector<std::optional<std::string>>;

// Flattens the picker's choices to labels, and below to ids, so whole lists compare in one
// expectation.
std::vector<std::string> labels(const CameraPicker& p) {
    std::vector<std::string> out;
    for (const CameraChoice& c : p.choices) out.push_back(c.label);
    return out;
}

Ids ids(const CameraPicker& p) {
    Ids out;
    for (const CameraChoice& c : p.choices) out.push_back(c.id);
    return out;
}

// Webcams come first in listed order, then the demo, then an entry for a file or for a stored
// camera that is not listed. With no webcam and no choice, a placeholder with no id leads. An
// override decides the current entry over the stored one, and the note is non-empty exactly when
// an override is given.
TEST(CameraPicker, ListsWebcamsThenTheDemoAndMarksTheCameraInUse) {
    struct Case {
        const char* name;
        std::vector<CameraDevice> webcams;
        std::optional<std::string> stored;
        std::optional<std::string> override;
        std::vector<std::string> labels;
        Ids ids;
        int current;
    };
    const Case cases[] = {
        {"no choice is the first webcam",
         {kLaptop, kBrioA},
         std::nullopt,
         std::nullopt,
         {"Integrated Camera", "Logitech BRIO", "Demo video"},
         {kLaptop.id, kBrioA.id, "demo"},
         0},
        {"a stored stable id",
         {kLaptop, kBrioA},
         kLaptop.id,
         std::nullopt,
         {"Integrated Camera", "Logitech BRIO", "Demo video"},
         {kLaptop.id, kBrioA.id, "demo"},
         0},
        {"a stored device node of a camera listed by its stable id",
         {kBrioA, kLaptop},
         "/dev/video0",
         std::nullopt,
         {"Logitech BRIO", "Integrated Camera", "Demo video"},
         {kBrioA.id, kLaptop.id, "demo"},
         1},
        {"the demo",
         {kLaptop},
         "demo",
         std::nullopt,
         {"Integrated Camera", "Demo video"},
         {kLaptop.id, "demo"},
         1},
        {"two cameras of one model are told apart by their node",
         {kBrioA, kBrioB},
         "/dev/video4",
         std::nullopt,
         {"Logitech BRIO (video2)", "Logitech BRIO (video4)", "Demo video"},
         {kBrioA.id, kBrioB.id, "demo"},
         1},
        {"a video file gets its own entry",
         {kLaptop},
         "file:/home/me/Videos/desk.mp4",
         std::nullopt,
         {"Integrated Camera", "Demo video", "Video file: desk.mp4"},
         {kLaptop.id, "demo", "file:/home/me/Videos/desk.mp4"},
         2},
        {"an unplugged webcam stays visible",
         {kLaptop},
         "/dev/v4l/by-id/usb-Old-video-index0",
         std::nullopt,
         {"Integrated Camera", "Demo video", "/dev/v4l/by-id/usb-Old-video-index0 (not connected)"},
         {kLaptop.id, "demo", "/dev/v4l/by-id/usb-Old-video-index0"},
         2},
        {"empty text names no camera",
         {},
         "",
         std::nullopt,
         {"Demo video", "(no name) (not connected)"},
         {"demo", ""},
         1},
        {"no webcam and no choice",
         {},
         std::nullopt,
         std::nullopt,
         {"Default camera (none found)", "Demo video"},
         {std::nullopt, "demo"},
         0},
        {"--camera shows what this run uses",
         {kLaptop},
         kLaptop.id,
         "demo",
         {"Integrated Camera", "Demo video"},
         {kLaptop.id, "demo"},
         1},
        {"--camera with a file",
         {kLaptop},
         std::nullopt,
         "file:clip.mp4",
         {"Integrated Camera", "Demo video", "Video file: clip.mp4"},
         {kLaptop.id, "demo", "file:clip.mp4"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CameraPicker p = cameraPicker(c.webcams, c.stored, c.override);
        EXPECT_EQ(labels(p), c.labels);
        EXPECT_EQ(ids(p), c.ids);
        EXPECT_EQ(p.current, c.current);
        EXPECT_EQ(p.note.empty(), !c.override.has_value());
    }
}

// When the part after ": " is empty or starts the part before it, only the part before is kept.
// Other names stay whole, including one with nothing before the colon.
TEST(CameraPicker, ADriversCutDoubleNameShowsTheProductOnce) {
    struct Case {
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {"Integrated Camera: Integrated C", "Integrated Camera"},
        {"HD Pro Webcam C920: HD Pro Webcam C920", "HD Pro Webcam C920"},
        {"USB Camera: Front", "USB Camera: Front"},
        {"Integrated Camera: ", "Integrated Camera"},
        {": Integrated", ": Integrated"},
        {"Logitech BRIO", "Logitech BRIO"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One webcam and no stored choice, so the first label is this device's.
        const CameraDevice device{"/dev/video0", c.name, "/dev/video0"};
        EXPECT_EQ(labels(cameraPicker({device}, std::nullopt, std::nullopt)).front(), c.label);
    }
}

// The note quotes the override text exactly as given.
TEST(CameraPicker, TheNoteNamesTheOverride) {
    const CameraPicker p = cameraPicker({kLaptop}, std::nullopt, "demo");
    EXPECT_EQ(p.note,
              "This run uses --camera demo. A camera picked here takes over at once and "
              "is kept.");
}

}  // namespace
}  // namespace trellan::views
