/*
 * Turns the latest monitor snapshot into the dashboard's QML value types, but only while the page
 * is open. When the page is closed, setSnapshot just keeps the pointer; opened() resets both range
 * selectors and recomputes from that pointer. refresh() calls dashboardFigures with the history,
 * today's totals, the local date and the two ranges, then copies each part into TodayView,
 * SplitView, IssuesView and TrendView before emitting one changed signal.
 */
#include "views/models/dashboard_model.h"

#include "views/models/qt_text.h"

#include "views/rules/dashboard_bars.h"

namespace trellan::views {

namespace {

QList<TickView> ticks(const std::vector<AxisTick>& list) {
    QList<TickView> out;
    for (const AxisTick& t : list) out.push_back({QString::fromStdString(t.text), t.fromTop});
    return out;
}

QString optionalText(const std::optional<std::string>& s) {
    // No value gives a null QString, which QML reads as empty text.
    return s ? QString::fromStdString(*s) : QString();
}

}  // namespace

DashboardModel::DashboardModel(Clock clock, QObject* parent)
    : QObject(parent), m_clock(std::move(clock)) {}

void DashboardModel::setSnapshot(std::shared_ptr<const MonitorSnapshot> snapshot) {
    m_snapshot = std::move(snapshot);
    // A closed page does no work per snapshot; the last snapshot stored is used when the page
    // opens.
    if (m_open) refresh();
}

double DashboardModel::plotHeight() {
    return kChartPlotHeightPx;
}

QStringList DashboardModel::rangeLabels() const {
    QStringList labels;
    for (const RangeOption& o : rangeOptions) labels << qtText(o.label);
    return labels;
}

void DashboardModel::opened() {
    m_open = true;
    // Each opening starts both charts at their default ranges, whatever was chosen last time.
    m_splitRange = kSplitRangeAtOpen;
    m_trendRange = kTrendRangeAtOpen;
    refresh();
}

void DashboardModel::closed() {
    m_open = false;
}

void DashboardModel::chooseSplitRange(int index) {
    // The index is a position in rangeOptions, matching the order of rangeLabels; out-of-range
    // indexes are ignored.
    if (index < 0 || index >= static_cast<int>(rangeOptions.size())) return;
    m_splitRange = rangeOptions[static_cast<std::size_t>(index)].range;
    // This recomputes immediately, without checking m_open.
    refresh();
}

void DashboardModel::chooseTrendRange(int index) {
    if (index < 0 || index >= static_cast<int>(rangeOptions.size())) return;
    m_trendRange = rangeOptions[static_cast<std::size_t>(index)].range;
    refresh();
}

void DashboardModel::refresh() {
    // Stands in when there is no snapshot or the snapshot has no history, so the rules always get
    // a valid history reference.
    static const ActivityHistory kNoHistory;
    const ActivityHistory& history =
        m_snapshot && m_snapshot->history ? *m_snapshot->history : kNoHistory;
    const TodayTotals totals = m_snapshot ? m_snapshot->today : TodayTotals{};
    // The date is taken at every redraw, so the page crosses midnight with the clock.
    const DashboardFigures f =
        dashboardFigures(history, totals, localDateAt(m_clock()), m_splitRange, m_trendRange);

    m_today = {f.today.averageScore,
               f.today.goodPercent,
               f.today.poorPercent,
               f.today.ringEmpty,
               QString::fromStdString(f.today.goodTime),
               QString::fromStdString(f.today.poorTime),
               QString::fromStdString(f.today.activeTime),
               QString::number(static_cast<qlonglong>(f.today.nudges))};

    // The bars and labels are left empty here and filled from splitBars below.
    m_split = {ticks(f.split.ticks), {}, {}, optionalText(f.split.message)};
    const std::vector<SplitBar> bars = splitBars(f.split, kChartPlotHeightPx);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // Bar i takes its label from bucket i, so splitBars must return no more bars than there
        // are buckets.
        const QString label = QString::fromStdString(f.split.buckets[i].label);
        m_split.bars.push_back({label, bars[i].good, bars[i].poor,
                                bars[i].roundedTop == BarSegment::Good,
                                bars[i].roundedTop == BarSegment::Poor});
        m_split.labels << label;
    }

    m_issues = {{}, optionalText(f.issues.caption), optionalText(f.issues.message)};
    for (const IssueItem& item : f.issues.items) {
        m_issues.items.push_back(
            {qtText(keepAsidesWhole(item.label)), QString::fromStdString(item.duration)});
    }

    m_trend = {ticks(f.trend.ticks),
               {},
               {},
               f.trend.average.has_value(),
               f.trend.average.value_or(0),
               f.trend.averageY.value_or(0),
               optionalText(f.trend.message)};
    for (const TrendPoint& p : f.trend.points) {
        m_trend.points.push_back(
            {QString::fromStdString(p.label), p.x, p.y.has_value(), p.y.value_or(0)});
    }
    for (const PlotPoint& p : f.trend.line) m_trend.line.push_back(QPointF(p.x, p.y));
    // This is emitted on every refresh, even when the figures are unchanged.
    emit changed();
}

}  // namespace trellan::views
