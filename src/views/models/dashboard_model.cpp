#include "views/models/dashboard_model.h"

#include "views/models/qt_text.h"

#include <QVariantList>

namespace trellan::views {

namespace {

QVariant optionalText(const std::optional<std::string>& s) {
    return s ? QVariant(QString::fromStdString(*s)) : QVariant();
}

QVariantList ticks(const std::vector<AxisTick>& list) {
    QVariantList out;
    for (const AxisTick& t : list)
        out << QVariantMap{{"text", QString::fromStdString(t.text)}, {"fromTop", t.fromTop}};
    return out;
}

QString segmentName(BarSegment s) {
    switch (s) {
        case BarSegment::Good:
            return QStringLiteral("good");
        case BarSegment::Poor:
            return QStringLiteral("poor");
        case BarSegment::None:
            break;
    }
    return {};
}

}  // namespace

DashboardModel::DashboardModel(Clock clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {}

void DashboardModel::setSnapshot(std::shared_ptr<const MonitorSnapshot> snapshot) {
    m_snapshot = std::move(snapshot);
    if (m_open) refresh();
}

QStringList DashboardModel::rangeLabels() const {
    QStringList labels;
    for (const RangeOption& o : rangeOptions) labels << qtText(o.label);
    return labels;
}

void DashboardModel::opened() {
    m_open = true;
    m_splitRange = kSplitRangeAtOpen;
    m_trendRange = kTrendRangeAtOpen;
    refresh();
}

void DashboardModel::closed() {
    m_open = false;
}

void DashboardModel::chooseSplitRange(int index) {
    if (index < 0 || index >= static_cast<int>(rangeOptions.size())) return;
    m_splitRange = rangeOptions[static_cast<std::size_t>(index)].range;
    refresh();
}

void DashboardModel::chooseTrendRange(int index) {
    if (index < 0 || index >= static_cast<int>(rangeOptions.size())) return;
    m_trendRange = rangeOptions[static_cast<std::size_t>(index)].range;
    refresh();
}

void DashboardModel::refresh() {
    static const ActivityHistory kNoHistory;
    const ActivityHistory& history =
        m_snapshot && m_snapshot->history ? *m_snapshot->history : kNoHistory;
    const TodayTotals totals = m_snapshot ? m_snapshot->today : TodayTotals{};
    // The date is taken at every redraw, so the page crosses midnight with the clock.
    const DashboardFigures f =
        dashboardFigures(history, totals, localDateAt(m_clock()), m_splitRange, m_trendRange);

    m_today = QVariantMap{{"averageScore", f.today.averageScore},
                          {"goodPercent", f.today.goodPercent},
                          {"poorPercent", f.today.poorPercent},
                          {"ringEmpty", f.today.ringEmpty},
                          {"goodTime", QString::fromStdString(f.today.goodTime)},
                          {"poorTime", QString::fromStdString(f.today.poorTime)},
                          {"activeTime", QString::fromStdString(f.today.activeTime)},
                          {"nudges", static_cast<qlonglong>(f.today.nudges)}};

    QVariantList bars;
    for (std::size_t i = 0; i < f.split.bars.size() && i < f.split.buckets.size(); ++i) {
        const SplitBar& b = f.split.bars[i];
        bars << QVariantMap{{"label", QString::fromStdString(f.split.buckets[i].label)},
                            {"goodPx", b.goodPx},
                            {"poorPx", b.poorPx},
                            {"roundedTop", segmentName(b.roundedTop)}};
    }
    m_split = QVariantMap{{"ticks", ticks(f.split.ticks)},
                          {"bars", bars},
                          {"message", optionalText(f.split.message)}};

    QVariantList items;
    for (const IssueItem& item : f.issues.items)
        items << QVariantMap{{"label", QString::fromStdString(item.label)},
                             {"duration", QString::fromStdString(item.duration)}};
    m_issues = QVariantMap{{"items", items},
                           {"caption", optionalText(f.issues.caption)},
                           {"message", optionalText(f.issues.message)}};

    QVariantList points, line;
    for (const TrendPoint& p : f.trend.points) {
        QVariantMap point{{"label", QString::fromStdString(p.label)}, {"x", p.x}};
        if (p.y) point.insert("y", *p.y);
        points << point;
    }
    for (const PlotPoint& p : f.trend.line) line << QVariantMap{{"x", p.x}, {"y", p.y}};
    m_trend = QVariantMap{{"ticks", ticks(f.trend.ticks)},
                          {"points", points},
                          {"line", line},
                          {"average", f.trend.average ? QVariant(*f.trend.average) : QVariant()},
                          {"averageY", f.trend.averageY ? QVariant(*f.trend.averageY) : QVariant()},
                          {"message", optionalText(f.trend.message)}};
    emit changed();
}

}  // namespace trellan::views
