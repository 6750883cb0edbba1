#pragma once
// What `trellan --status` prints: the running program's state as one line of JSON, read by
// support and by the tests instead of the log's wording.
//
//   {"monitor":"running","camera":"Demo video","active":true,"steppedAway":false,
//    "page":"none","onboarding":"done","window":"shown","error":"","notice":""}
//
// On the settings screen "settingsPage" names its page.

#include <QByteArray>
#include <QString>

#include "monitor/monitor_snapshot.h"
#include "views/rules/main_screen_rules.h"
#include "views/rules/onboarding_rules.h"

namespace trellan::shell {

struct StatusView {
    const MonitorSnapshot* snapshot = nullptr;
    views::Page page = views::Page::None;
    // The first-run flow's step while it shows; none once it is done.
    std::optional<views::OnboardingStep> onboarding;
    bool windowShown = false;
    QString error;   // the error screen's title, "" when none shows
    QString notice;  // the one-time notice over the camera, "" when none
    // The settings screen's page while it shows ("general", "myapp", "camera"); else empty.
    QString settingsPage;
};

QByteArray statusJson(const StatusView& view);

}  // namespace trellan::shell
