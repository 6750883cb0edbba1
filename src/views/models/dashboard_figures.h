#pragma once
// The dashboard's figures as typed values for QML: a misspelt field is a qmllint error, not a
// silent undefined. Heights are fractions of the plot; the page owns the pixels.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

namespace trellan::views {

// Today's card.
struct TodayView {
    Q_GADGET
    QML_VALUE_TYPE(todayView)
    Q_PROPERTY(int averageScore MEMBER averageScore)
    Q_PROPERTY(int goodPercent MEMBER goodPercent)
    Q_PROPERTY(int poorPercent MEMBER poorPercent)
    Q_PROPERTY(bool ringEmpty MEMBER ringEmpty)
    Q_PROPERTY(QString goodTime MEMBER goodTime)
    Q_PROPERTY(QString poorTime MEMBER poorTime)
    Q_PROPERTY(QString activeTime MEMBER activeTime)
    Q_PROPERTY(QString nudges MEMBER nudges)
public:
    int averageScore = 0;
    int goodPercent = 0;
    int poorPercent = 0;
    bool ringEmpty = true;
    QString goodTime;
    QString poorTime;
    QString activeTime;
    QString nudges = QStringLiteral("0");  // a whole number, as text: it may exceed an int
    bool operator==(const TodayView&) const = default;
};

// A grid line and its label; `fromTop` is a share of the plot height.
struct TickView {
    Q_GADGET
    QML_VALUE_TYPE(tickView)
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(double fromTop MEMBER fromTop)
public:
    QString text;
    double fromTop = 0;
    bool operator==(const TickView&) const = default;
};

// One bucket of the posture split: segment heights as fractions of the plot.
struct BarView {
    Q_GADGET
    QML_VALUE_TYPE(barView)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(double good MEMBER good)
    Q_PROPERTY(double poor MEMBER poor)
    Q_PROPERTY(bool goodRounded MEMBER goodRounded)  // the upper drawn segment is rounded
    Q_PROPERTY(bool poorRounded MEMBER poorRounded)
public:
    QString label;
    double good = 0;
    double poor = 0;
    bool goodRounded = false;
    bool poorRounded = false;
    bool operator==(const BarView&) const = default;
};

struct SplitView {
    Q_GADGET
    QML_VALUE_TYPE(splitView)
    Q_PROPERTY(QList<trellan::views::TickView> ticks MEMBER ticks)
    Q_PROPERTY(QList<trellan::views::BarView> bars MEMBER bars)
    Q_PROPERTY(QStringList labels MEMBER labels)  // the bars' labels, in order
    Q_PROPERTY(QString message MEMBER message)    // the empty plot's text, or ""
public:
    QList<TickView> ticks;
    QList<BarView> bars;
    QStringList labels;
    QString message;
    bool operator==(const SplitView&) const = default;
};

struct IssueView {
    Q_GADGET
    QML_VALUE_TYPE(issueView)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString duration MEMBER duration)
public:
    QString label;
    QString duration;
    bool operator==(const IssueView&) const = default;
};

struct IssuesView {
    Q_GADGET
    QML_VALUE_TYPE(issuesView)
    Q_PROPERTY(QList<trellan::views::IssueView> items MEMBER items)
    Q_PROPERTY(QString caption MEMBER caption)  // or "" without an issue
    Q_PROPERTY(QString message MEMBER message)  // the text shown without an issue, or ""
public:
    QList<IssueView> items;
    QString caption;
    QString message;
    bool operator==(const IssuesView&) const = default;
};

// A bucket of the score trend: `x` a share of the plot width, `y` of its height from the top.
struct TrendPointView {
    Q_GADGET
    QML_VALUE_TYPE(trendPointView)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(double x MEMBER x)
    Q_PROPERTY(bool scored MEMBER scored)  // no dot without a score
    Q_PROPERTY(double y MEMBER y)
public:
    QString label;
    double x = 0;
    bool scored = false;
    double y = 0;
    bool operator==(const TrendPointView&) const = default;
};

struct TrendView {
    Q_GADGET
    QML_VALUE_TYPE(trendView)
    Q_PROPERTY(QList<trellan::views::TickView> ticks MEMBER ticks)
    Q_PROPERTY(QList<trellan::views::TrendPointView> points MEMBER points)
    // The line through the scored points, as fractions of the plot; empty for fewer than 2.
    Q_PROPERTY(QList<QPointF> line MEMBER line)
    Q_PROPERTY(bool hasAverage MEMBER hasAverage)
    Q_PROPERTY(int average MEMBER average)
    Q_PROPERTY(double averageY MEMBER averageY)
    Q_PROPERTY(QString message MEMBER message)
public:
    QList<TickView> ticks;
    QList<TrendPointView> points;
    QList<QPointF> line;
    bool hasAverage = false;
    int average = 0;
    double averageY = 0;
    QString message;
    bool operator==(const TrendView&) const = default;
};

// The lists above, as QML sequences.
struct TickViewList {
    Q_GADGET
    QML_FOREIGN(QList<trellan::views::TickView>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(trellan::views::TickView)
};
struct BarViewList {
    Q_GADGET
    QML_FOREIGN(QList<trellan::views::BarView>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(trellan::views::BarView)
};
struct IssueViewList {
    Q_GADGET
    QML_FOREIGN(QList<trellan::views::IssueView>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(trellan::views::IssueView)
};
struct TrendPointViewList {
    Q_GADGET
    QML_FOREIGN(QList<trellan::views::TrendPointView>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(trellan::views::TrendPointView)
};

}  // namespace trellan::views
