// The "Camera & data" page's model: what its controls send and write, and what it shows.

#include "views/models/camera_data_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>
#include <vector>

#include "store/records_file.h"

namespace trellan::views {
namespace {

namespace fs = std::filesystem;

// Stands in for every service the model is built from. It records what the model sends and serves
// whatever the test sets beforehand, and each harness gets its own temporary folder for files.
struct Harness {
    QTemporaryDir dir;
    fs::path root = dir.path().toStdString();
    std::vector<CameraDevice> webcams = {{"/dev/video0", "Integrated Camera", "/dev/video0"}};
    int listed = 0;
    std::vector<std::optional<std::optional<std::string>>> sent;  // cameraDeviceId of each patch
    // Holds two records by default, so a successful export reports 2; a test may replace it with
    // an error.
    Result<std::vector<StoredRecord>> stored =
        std::vector<StoredRecord>{{"tr_history_v1", "{}"}, {"tr_settings_v3", "{\"paused\":true}"}};
    std::vector<std::vector<StoredRecord>> imported;
    // The login autostart as the desktop keeps it.
    bool autostartOn = false;
    std::optional<std::string> autostartUnknown;  // why it cannot be read (nor written)
    std::optional<std::string> autostartRefused;  // why a write fails
    int autostartWrites = 0;

    // The lambdas follow the order Services takes them: send, list cameras, read and write the
    // autostart, read and import stored records, then this run's override, which is empty by
    // default.
    CameraDataModel::Services services(std::optional<std::string> runOverride = std::nullopt) {
        return {[this](MonitorCommand c) {
                    // Only settings changes are recorded; other commands pass without a trace.
                    if (auto* change = std::get_if<command::ChangeSettings>(&c))
                        sent.push_back(change->patch.cameraDeviceId);
                },
                [this] {
                    ++listed;
                    return webcams;
                },
                [this]() -> Result<bool> {
                    // An unknown state fails reads and writes alike, while a refusal fails only
                    // writes. Every write attempt is counted, even one that fails.
                    if (autostartUnknown) return unexpected(Error{"io", *autostartUnknown});
                    return autostartOn;
                },
                [this](bool on) -> Result<void> {
                    ++autostartWrites;
                    if (autostartUnknown) return unexpected(Error{"io", *autostartUnknown});
                    if (autostartRefused) return unexpected(Error{"io", *autostartRefused});
                    autostartOn = on;
                    return {};
                },
                [this] { return stored; },
                [this](std::vector<StoredRecord> r) { imported.push_back(std::move(r)); },
                std::move(runOverride)};
    }
};

// Default settings with only the camera id replaced, as the monitor's snapshot would carry them.
Settings withCamera(std::optional<std::string> id) {
    Settings s = defaultSettings();
    s.cameraDeviceId = std::move(id);
    return s;
}

// With no stored camera, the first webcam is current. Picking the current entry, an index past the
// end or a negative one sends nothing, and a pick does not move the index until the settings come
// back.
TEST(CameraDataModel, PickingACameraSendsItsIdOnlyWhenItChangesSomething) {
    Harness h;
    CameraDataModel model(h.services());
    model.setSettings(withCamera(std::nullopt));
    model.opened();
    ASSERT_EQ(model.cameraLabels(), (QStringList{"Integrated Camera", "Demo video"}));
    EXPECT_EQ(model.cameraIndex(), 0);

    model.pickCamera(0);  // in use already
    model.pickCamera(2);  // out of range
    model.pickCamera(-1);
    EXPECT_TRUE(h.sent.empty());
    model.pickCamera(1);
    ASSERT_EQ(h.sent.size(), 1u);
    EXPECT_EQ(h.sent[0], std::optional<std::optional<std::string>>(std::string("demo")));
    // The settings come back with the monitor's next snapshot.
    QSignalSpy changed(&model, &CameraDataModel::cameraChanged);
    // The echoed settings move the index to the demo entry, which gives exactly one cameraChanged.
    model.setSettings(withCamera("demo"));
    EXPECT_EQ(model.cameraIndex(), 1);
    EXPECT_EQ(changed.count(), 1);
}

// Each opened call asks the list service again, but the change signal fires only when the new
// labels differ from the last ones.
TEST(CameraDataModel, TheListIsReadAgainWhenThePageOpens) {
    Harness h;
    CameraDataModel model(h.services());
    model.setSettings(withCamera(std::nullopt));
    model.opened();
    h.webcams.push_back({"/dev/video2", "Logitech BRIO", "/dev/video2"});
    QSignalSpy changed(&model, &CameraDataModel::cameraChanged);
    model.opened();
    EXPECT_EQ(h.listed, 2);
    EXPECT_EQ(model.cameraLabels(),
              (QStringList{"Integrated Camera", "Logitech BRIO", "Demo video"}));
    EXPECT_EQ(changed.count(), 1);
    model.opened();  // nothing new: no change signalled
    EXPECT_EQ(changed.count(), 1);
}

// A run override adds a current entry with a note after the demo. Picking index 0 counts as a
// change because the override entry is current, not the stored camera. Either way, the entry and
// the note go.
TEST(CameraDataModel, TheRunsCameraShowsUntilACameraIsPicked) {
    struct Case {
        const char* name;
        std::function<void(CameraDataModel&)> act;
        std::size_t sent;
    };
    const Case cases[] = {
        {"picked here, even the stored camera", [](CameraDataModel& m) { m.pickCamera(0); }, 1},
        {"stored elsewhere", [](CameraDataModel& m) { m.setSettings(withCamera("demo")); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        CameraDataModel model(h.services("file:/tmp/clip.mp4"));
        model.setSettings(withCamera("/dev/video0"));
        model.opened();
        EXPECT_EQ(model.cameraLabels(),
                  (QStringList{"Integrated Camera", "Demo video", "Video file: clip.mp4"}));
        EXPECT_EQ(model.cameraIndex(), 2);
        EXPECT_FALSE(model.cameraNote().isEmpty());
        c.act(model);
        EXPECT_EQ(h.sent.size(), c.sent);
        EXPECT_TRUE(model.cameraNote().isEmpty());
        EXPECT_EQ(model.cameraLabels(), (QStringList{"Integrated Camera", "Demo video"}));
    }
}

// The switch starts from the desktop's state and writes through on each set, and opened reads the
// state again. That gives at least three signals: two sets and the reread.
TEST(CameraDataModel, TheAutostartSwitchTurnsTheEntryOnAndOffAndFollowsTheDesktop) {
    Harness h;
    CameraDataModel model(h.services());
    EXPECT_FALSE(model.autostart());
    QSignalSpy changed(&model, &CameraDataModel::autostartChanged);

    model.setAutostart(true);
    EXPECT_TRUE(model.autostart());
    EXPECT_TRUE(h.autostartOn);
    EXPECT_TRUE(model.autostartError().isEmpty());

    model.setAutostart(false);
    EXPECT_FALSE(model.autostart());
    EXPECT_FALSE(h.autostartOn);

    // Turned on by the desktop's own tools while the page was closed.
    h.autostartOn = true;
    model.opened();
    EXPECT_TRUE(model.autostart());
    EXPECT_GE(changed.count(), 3);
}

// A refused write leaves the switch off and shows the service's message word for word.
TEST(CameraDataModel, AnAutostartThatCannotBeWrittenLeavesTheSwitchOffWithAReason) {
    Harness h;
    h.autostartRefused = "the folder /x/autostart could not be created";
    CameraDataModel model(h.services());
    QSignalSpy changed(&model, &CameraDataModel::autostartChanged);
    model.setAutostart(true);
    EXPECT_FALSE(model.autostart());
    EXPECT_EQ(model.autostartError(), "the folder /x/autostart could not be created");
    EXPECT_EQ(changed.count(), 1);  // the switch flips back
}

// When the state cannot be read, the error shows from construction on. A later set keeps both the
// off state and the same message.
TEST(CameraDataModel, AnAutostartThatCannotBeKnownSaysWhyAndStaysOff) {
    Harness h;
    h.autostartUnknown = "there is no config folder";
    CameraDataModel model(h.services());
    EXPECT_FALSE(model.autostart());
    EXPECT_EQ(model.autostartError(), "there is no config folder");
    model.setAutostart(true);
    EXPECT_FALSE(model.autostart());
    EXPECT_EQ(model.autostartError(), "there is no config folder");
}

// The success line gives the record count and only the file's name. Importing the written file
// then hands the same records to the import service once.
TEST(CameraDataModel, ExportWritesTheStoredRecordsAsAFileImportReadsBack) {
    Harness h;
    CameraDataModel model(h.services());
    const fs::path file = h.root / "export.json";
    model.exportTo(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    EXPECT_FALSE(model.dataLineIsError());
    EXPECT_EQ(model.dataLine(), "Exported 2 records to export.json.");
    const auto back = readRecordsFile(file);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, *h.stored);

    model.importFrom(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    EXPECT_FALSE(model.dataLineIsError());
    ASSERT_EQ(h.imported.size(), 1u);
    EXPECT_EQ(h.imported[0], *h.stored);
}

// The folder is worked out on each call from HOME and XDG_CONFIG_HOME. Both point into the
// temporary folder and are restored before the checks, so the rest of the run sees the old
// environment.
TEST(CameraDataModel, TheExportStartsInDocumentsOrAtHomeWhileThereIsNone) {
    Harness h;
    CameraDataModel model(h.services());
    const fs::path home = h.root / "home";
    fs::create_directories(home);
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // No user-dirs file: Documents is the home's own folder of that name.
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / "config").string()));
    const QUrl beforeDocuments = model.exportFolder();
    // The folder is created between two calls, so its existence, not a remembered answer, decides
    // the result.
    fs::create_directories(home / "Documents");
    const QUrl withDocuments = model.exportFolder();
    qputenv("HOME", savedHome);
    qputenv("XDG_CONFIG_HOME", savedConfig);
    EXPECT_EQ(beforeDocuments, QUrl::fromLocalFile(QString::fromStdString(home.string())));
    EXPECT_EQ(withDocuments,
              QUrl::fromLocalFile(QString::fromStdString((home / "Documents").string())));
}

// Each failure sets the error flag and shows a line containing the case's fragment. It signals
// once, imports nothing, and the line clears on the next opened.
TEST(CameraDataModel, FailedExportsAndImportsSayWhyAndImportNothing) {
    struct Case {
        const char* name;
        bool import;
        std::function<QUrl(Harness&)> file;
        const char* line;  // a part of the line shown
    };
    const Case cases[] = {
        {"export: the store cannot be read", false,
         [](Harness& h) {
             // A store error keeps its own message after the "Export failed" prefix.
             h.stored = unexpected("store", "the store at 'x' is not a database");
             return QUrl::fromLocalFile(QString::fromStdString((h.root / "out.json").string()));
         },
         "Export failed: the store at 'x' is not a database"},
        {"export: a folder that does not exist", false,
         [](Harness& h) {
             return QUrl::fromLocalFile(QString::fromStdString((h.root / "no/out.json").string()));
         },
         "could not be written"},
        {"export: not a local file", false,
         [](Harness&) { return QUrl("https://example.org/out.json"); },
         "Export needs a file on this computer."},
        {"import: a missing file", true,
         [](Harness& h) {
             return QUrl::fromLocalFile(QString::fromStdString((h.root / "none.json").string()));
         },
         "Nothing imported: none.json is no longer there."},
        {"import: a file that is no export", true,
         [](Harness& h) {
             // Valid JSON of the wrong shape is refused as no export.
             std::ofstream(h.root / "list.json") << "[1, 2]";
             return QUrl::fromLocalFile(QString::fromStdString((h.root / "list.json").string()));
         },
         "Nothing imported: list.json isn't a Trellan export."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        CameraDataModel model(h.services());
        const QUrl url = c.file(h);
        QSignalSpy line(&model, &CameraDataModel::dataLineChanged);
        if (c.import)
            model.importFrom(url);
        else
            model.exportTo(url);
        EXPECT_TRUE(model.dataLineIsError());
        EXPECT_TRUE(model.dataLine().contains(QString::fromUtf8(c.line)))
            << model.dataLine().toStdString();
        EXPECT_EQ(line.count(), 1);
        EXPECT_TRUE(h.imported.empty());
        // The line goes when the page opens again.
        model.opened();
        EXPECT_TRUE(model.dataLine().isEmpty());
    }
}

}  // namespace
}  // namespace trellan::views
