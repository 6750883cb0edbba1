#pragma once
// The first-run flow for QML: the step shown, the coaching card chosen and the scan step's
// state, with the intents that move the flow on. Rules and texts are in onboarding_rules.

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "monitor/monitor_command.h"
#include "monitor/monitor_snapshot.h"
#include "views/rules/onboarding_rules.h"

namespace trellan::views {

// One of the two slides on how the coach works.
struct SlideView {
    Q_GADGET
    QML_VALUE_TYPE(slideView)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString lead MEMBER lead)
    Q_PROPERTY(QString video MEMBER video)
    Q_PROPERTY(double aspect MEMBER aspect)  // the clip's width over its height
    Q_PROPERTY(QStringList bullets MEMBER bullets)
public:
    QString title;
    QString lead;
    QString video;
    double aspect = 1;
    QStringList bullets;
    bool operator==(const SlideView&) const = default;
};

// A coaching card.
struct ChoiceView {
    Q_GADGET
    QML_VALUE_TYPE(choiceView)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString desc MEMBER desc)
public:
    QString name;
    QString desc;
    bool operator==(const ChoiceView&) const = default;
};

struct SlideViewList {
    Q_GADGET
    QML_FOREIGN(QList<trellan::views::SlideView>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(trellan::views::SlideView)
};
struct ChoiceViewList {
    Q_GADGET
    QML_FOREIGN(QList<trellan::views::ChoiceView>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(trellan::views::ChoiceView)
};

class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one onboarding model")

    Q_PROPERTY(Step step READ step NOTIFY stepChanged)
    // The desktop's or the environment's wish for reduced motion (MotionPreference).
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(QStringList letter READ letter CONSTANT)
    Q_PROPERTY(QString signature READ signature CONSTANT)
    // For How0 and How1.
    Q_PROPERTY(QList<trellan::views::SlideView> slides READ slides CONSTANT)
    Q_PROPERTY(QList<trellan::views::ChoiceView> choices READ choices CONSTANT)
    Q_PROPERTY(int chosen READ chosen NOTIFY chosenChanged)
    Q_PROPERTY(bool scanReady READ scanReady NOTIFY scanChanged)
    Q_PROPERTY(bool scanPrompt READ scanPrompt NOTIFY scanChanged)
    Q_PROPERTY(bool scanSaved READ scanSaved NOTIFY scanChanged)
    Q_PROPERTY(bool calibrateEnabled READ calibrateEnabled NOTIFY scanChanged)
    Q_PROPERTY(QString scanBadge READ scanBadge NOTIFY scanChanged)
    Q_PROPERTY(QString scanCaption READ scanCaption NOTIFY scanChanged)
    Q_PROPERTY(QString ringText READ ringText NOTIFY scanChanged)

public:
    // The flow's steps, in order (OnboardingStep's).
    enum Step { Welcome, Letter, How0, How1, Coaching, Scan, Done };
    Q_ENUM(Step)

    using Send = std::function<void(MonitorCommand)>;
    OnboardingModel(Send send, bool reducedMotion, QObject* parent = nullptr);

    // GUI thread.
    void setSnapshot(const std::shared_ptr<const MonitorSnapshot>& snapshot);

    Step step() const { return static_cast<Step>(m_step); }
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);
    QStringList letter() const;
    QString signature() const;
    QList<SlideView> slides() const;
    QList<ChoiceView> choices() const;
    int chosen() const { return m_chosen; }
    bool scanReady() const { return m_scan.ready; }
    bool scanPrompt() const { return m_scan.showPrompt; }
    bool scanSaved() const { return m_scan.saved; }
    bool calibrateEnabled() const { return m_scan.buttonEnabled; }
    QString scanBadge() const;
    QString scanCaption() const;
    QString ringText() const;

    // "Get started", "I promise myself", "Next", "Got it": the next step.
    Q_INVOKABLE void advance();
    Q_INVOKABLE void choose(int index);
    // "Continue": the chosen style is applied and saved, then the scan.
    Q_INVOKABLE void continueWithStyle();
    // "Calibrate": once; the flow moves on when the capture is over, whatever its outcome.
    Q_INVOKABLE void calibrate();
    // "Let's go".
    Q_INVOKABLE void finish();

signals:
    void stepChanged();
    void reducedMotionChanged();
    void chosenChanged();
    void scanChanged();

private:
    void goTo(OnboardingStep step);
    void refreshScan();

    Send m_send;
    bool m_reducedMotion;
    OnboardingStep m_step = OnboardingStep::Welcome;
    int m_chosen = 1;
    bool m_pressed = false;
    bool m_finished = false;
    std::shared_ptr<const MonitorSnapshot> m_snapshot;
    ScanView m_scan;
};

}  // namespace trellan::views
