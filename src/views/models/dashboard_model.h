#pragma once
// The dashboard page's figures for QML, worked out by the store's dashboard rules from the
// newest snapshot's totals and history, only while the page is open.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "monitor/monitor_snapshot.h"
#include "store/dashboard.h"
#include "views/models/dashboard_figures.h"

namespace trellan::views {

class DashboardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one dashboard model")

    Q_PROPERTY(QStringList rangeLabels READ rangeLabels CONSTANT)
    Q_PROPERTY(int splitRange READ splitRange NOTIFY changed)
    Q_PROPERTY(int trendRange READ trendRange NOTIFY changed)
    // Both charts' plots are this high, in px.
    Q_PROPERTY(double plotHeight READ plotHeight CONSTANT)
    Q_PROPERTY(trellan::views::TodayView today READ today NOTIFY changed)
    Q_PROPERTY(trellan::views::SplitView split READ split NOTIFY changed)
    Q_PROPERTY(trellan::views::IssuesView issues READ issues NOTIFY changed)
    Q_PROPERTY(trellan::views::TrendView trend READ trend NOTIFY changed)

public:
    using Clock = std::function<std::int64_t()>;  // wall clock, epoch ms
    explicit DashboardModel(Clock clock, QObject* parent = nullptr);

    // GUI thread.
    void setSnapshot(std::shared_ptr<const MonitorSnapshot> snapshot);

    QStringList rangeLabels() const;
    int splitRange() const { return static_cast<int>(m_splitRange); }
    int trendRange() const { return static_cast<int>(m_trendRange); }
    static double plotHeight();
    const TodayView& today() const { return m_today; }
    const SplitView& split() const { return m_split; }
    const IssuesView& issues() const { return m_issues; }
    const TrendView& trend() const { return m_trend; }

    // The page opened (the selectors start over) or closed (nothing is worked out).
    Q_INVOKABLE void opened();
    Q_INVOKABLE void closed();
    Q_INVOKABLE void chooseSplitRange(int index);
    Q_INVOKABLE void chooseTrendRange(int index);

signals:
    void changed();

private:
    void refresh();

    Clock m_clock;
    std::shared_ptr<const MonitorSnapshot> m_snapshot;
    bool m_open = false;
    DashboardRange m_splitRange = kSplitRangeAtOpen;
    DashboardRange m_trendRange = kTrendRangeAtOpen;
    TodayView m_today;
    SplitView m_split;
    IssuesView m_issues;
    TrendView m_trend;
};

}  // namespace trellan::views
