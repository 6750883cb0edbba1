/*
 * Checks motionFrom, which turns an optional override word and an optional desktop-animations flag
 * into Full or Reduced motion; each table row is one input pair with its expected result.
 */
#include "views/rules/onboarding_reduced_motion.h"

#include <gtest/gtest.h>

namespace trellan::views {
namespace {

TEST(ReducedMotion, TheOverrideWinsThenTheDesktopDecides) {
    struct Case {
        const char* name;
        std::optional<std::string_view> override;
        std::optional<bool> desktopAnimations;
        Motion expected;
    };
    // Recognised words match ignoring case but are not trimmed, so " 1" falls through to the
    // desktop flag; with neither source known the result is Full.
    const Case cases[] = {
        {"nothing known", std::nullopt, std::nullopt, Motion::Full},
        {"the desktop animates", std::nullopt, true, Motion::Full},
        {"the desktop turned animations off", std::nullopt, false, Motion::Reduced},
        {"override 1", "1", std::nullopt, Motion::Reduced},
        {"override TRUE, any case", "TRUE", true, Motion::Reduced},
        {"override yes over an animating desktop", "yes", true, Motion::Reduced},
        {"override on", "On", std::nullopt, Motion::Reduced},
        {"override 0 over a still desktop", "0", false, Motion::Full},
        {"override false", "false", false, Motion::Full},
        {"override off", "off", false, Motion::Full},
        {"override no", "No", std::nullopt, Motion::Full},
        {"an empty override counts as unset", "", false, Motion::Reduced},
        {"an unknown word counts as unset", "maybe", false, Motion::Reduced},
        {"a number other than 0 or 1 counts as unset", "2", true, Motion::Full},
        {"a word with spaces counts as unset", " 1", true, Motion::Full},
    };
    for (const Case& c : cases) {
        // Labels any failure with the row name, since every row shares one assertion.
        SCOPED_TRACE(c.name);
        // The braced input lists the override first, then the desktop flag.
        EXPECT_EQ(motionFrom({c.override, c.desktopAnimations}), c.expected);
    }
}

}  // namespace
}  // namespace trellan::views
