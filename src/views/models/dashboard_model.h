#pragma once
// The dashboard page's figures for QML, worked out by the store's dashboard rules from the
// newest snapshot's totals and history, only while the page is open.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "monitor/monitor_snapshot.h"
#include "store/dashboard.h"

namespace trellan::views {

class DashboardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one dashboard model")

    Q_PROPERTY(QStringList rangeLabels READ rangeLabels CONSTANT)
    Q_PROPERTY(int splitRange READ splitRange NOTIFY changed)
    Q_PROPERTY(int trendRange READ trendRange NOTIFY changed)
    // {averageScore, goodPercent, poorPercent, ringEmpty, goodTime, poorTime, activeTime, nudges}
    Q_PROPERTY(QVariantMap today READ today NOTIFY changed)
    // {ticks: [text], bars: [{label, goodPx, poorPx, roundedTop: "good"|"poor"|""}], message}
    Q_PROPERTY(QVariantMap split READ split NOTIFY changed)
    // {items: [{label, duration}], caption, message}
    Q_PROPERTY(QVariantMap issues READ issues NOTIFY changed)
    // {ticks, points: [{label, x, y (or undefined)}], line: [{x, y}], average, averageY, message}
    Q_PROPERTY(QVariantMap trend READ trend NOTIFY changed)

public:
    using Clock = std::function<std::int64_t()>;  // wall clock, epoch ms
    explicit DashboardModel(Clock clock, QObject* parent = nullptr);

    // GUI thread.
    void setSnapshot(std::shared_ptr<const MonitorSnapshot> snapshot);

    QStringList rangeLabels() const;
    int splitRange() const { return static_cast<int>(m_splitRange); }
    int trendRange() const { return static_cast<int>(m_trendRange); }
    QVariantMap today() const { return m_today; }
    QVariantMap split() const { return m_split; }
    QVariantMap issues() const { return m_issues; }
    QVariantMap trend() const { return m_trend; }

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
    QVariantMap m_today, m_split, m_issues, m_trend;
};

}  // namespace trellan::views
