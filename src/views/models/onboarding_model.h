#pragma once
// The first-run flow for QML: the step shown, the coaching card chosen and the scan step's
// state, with the intents that move the flow on. Rules and texts are in onboarding_rules.

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

#include "monitor/monitor_command.h"
#include "monitor/monitor_snapshot.h"
#include "views/rules/onboarding_rules.h"

namespace trellan::views {

class OnboardingModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the program makes the one onboarding model")

    Q_PROPERTY(QString step READ step NOTIFY stepChanged)
    // The desktop's or the environment's wish for reduced motion (MotionPreference).
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY reducedMotionChanged)
    Q_PROPERTY(QStringList letter READ letter CONSTANT)
    Q_PROPERTY(QString signature READ signature CONSTANT)
    // [{title, lead, video, aspect, bullets}] for "how0" and "how1".
    Q_PROPERTY(QVariantList slides READ slides CONSTANT)
    // [{name, desc}] of the coaching cards.
    Q_PROPERTY(QVariantList choices READ choices CONSTANT)
    Q_PROPERTY(int chosen READ chosen NOTIFY chosenChanged)
    Q_PROPERTY(bool scanReady READ scanReady NOTIFY scanChanged)
    Q_PROPERTY(bool scanPrompt READ scanPrompt NOTIFY scanChanged)
    Q_PROPERTY(bool scanSaved READ scanSaved NOTIFY scanChanged)
    Q_PROPERTY(bool calibrateEnabled READ calibrateEnabled NOTIFY scanChanged)
    Q_PROPERTY(QString scanBadge READ scanBadge NOTIFY scanChanged)
    Q_PROPERTY(QString scanCaption READ scanCaption NOTIFY scanChanged)
    Q_PROPERTY(QString ringText READ ringText NOTIFY scanChanged)

public:
    using Send = std::function<void(MonitorCommand)>;
    OnboardingModel(Send send, bool reducedMotion, QObject* parent = nullptr);

    // GUI thread.
    void setSnapshot(const std::shared_ptr<const MonitorSnapshot>& snapshot);

    QString step() const;
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);
    QStringList letter() const;
    QString signature() const;
    QVariantList slides() const;
    QVariantList choices() const;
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
