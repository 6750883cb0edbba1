// The main window's saved size and place.

#include "store/window_geometry_record.h"

#include <gtest/gtest.h>

namespace trellan {
namespace {

TEST(WindowGeometryRecord, ReadsOnlyWhatCouldBeAWindow) {
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::optional<SavedWindowGeometry> geometry;
    };
    const Case cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"size and place", R"({"width":900,"height":640,"x":-20,"y":80})",
         SavedWindowGeometry{-20, 80, 900, 640}},
        {"size only (Wayland)", R"({"width":900,"height":640})",
         SavedWindowGeometry{std::nullopt, std::nullopt, 900, 640}},
        {"one coordinate alone is no place", R"({"width":900,"height":640,"x":5})",
         SavedWindowGeometry{std::nullopt, std::nullopt, 900, 640}},
        {"a coordinate out of range is no place", R"({"width":900,"height":640,"x":5,"y":1e12})",
         SavedWindowGeometry{std::nullopt, std::nullopt, 900, 640}},
        {"no width", R"({"height":640})", std::nullopt},
        {"a zero height", R"({"width":900,"height":0})", std::nullopt},
        {"a fractional width", R"({"width":900.5,"height":640})", std::nullopt},
        {"a width as text", R"({"width":"900","height":640})", std::nullopt},
        {"an absurd size", R"({"width":9000000000,"height":640})", std::nullopt},
        {"no object", "[900,640]", std::nullopt},
        {"no JSON", "{", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readStoredWindowGeometry(c.text), c.geometry);
    }
}

TEST(WindowGeometryRecord, WritesWhatItReadsBackAndRefusesTheRest) {
    InMemoryStore store;
    EXPECT_FALSE(loadWindowGeometry(store));
    const SavedWindowGeometry placed{-1200, 40, 900, 640};
    ASSERT_TRUE(saveWindowGeometry(store, placed));
    EXPECT_EQ(loadWindowGeometry(store), placed);
    const SavedWindowGeometry sized{std::nullopt, std::nullopt, 1000, 700};
    ASSERT_TRUE(saveWindowGeometry(store, sized));
    EXPECT_EQ(loadWindowGeometry(store), sized);

    for (const SavedWindowGeometry& refused :
         {SavedWindowGeometry{std::nullopt, std::nullopt, 0, 700},
          SavedWindowGeometry{10, std::nullopt, 900, 700},
          SavedWindowGeometry{10, 10, 900, 2'000'000}}) {
        EXPECT_FALSE(saveWindowGeometry(store, refused));
    }
    EXPECT_EQ(loadWindowGeometry(store), sized) << "a refused write leaves the record";

    store.setFailure(StoreFailure::Writes);
    EXPECT_FALSE(saveWindowGeometry(store, placed));
}

}  // namespace
}  // namespace trellan
