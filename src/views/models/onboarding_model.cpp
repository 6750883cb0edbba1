/*
 * Runs the first-run flow for QML. The invokables move m_step through goTo and send commands to
 * the monitor. Each snapshot, combined with whether Calibrate was pressed, becomes the scan step's
 * view, and scanChanged fires only when that view differs. The letter, slides and choices are
 * rebuilt as Qt strings from the onboarding_rules tables on every read.
 */
#include "views/models/onboarding_model.h"

#include "views/models/qt_text.h"

#include <QPointer>
#include <QVariantMap>

namespace trellan::views {

OnboardingModel::OnboardingModel(Send send, bool reducedMotion, QObject* parent)
    : QObject(parent), m_send(std::move(send)), m_reducedMotion(reducedMotion) {}

// Notifies only on an actual change, so repeated desktop reports cost nothing.
void OnboardingModel::setReducedMotion(bool reduced) {
    if (reduced == m_reducedMotion) return;
    m_reducedMotion = reduced;
    emit reducedMotionChanged();
}

void OnboardingModel::setSnapshot(const std::shared_ptr<const MonitorSnapshot>& snapshot) {
    // The snapshot is kept for the coaching preselection and for every later scan refresh.
    m_snapshot = snapshot;
    refreshScan();
}

void OnboardingModel::refreshScan() {
    // Before the first snapshot arrives, the scan view is default-constructed.
    const ScanView v = m_snapshot ? scanView(*m_snapshot, m_pressed) : ScanView{};
    if (v == m_scan) return;
    m_scan = v;
    emit scanChanged();
}

// step() casts m_step straight to Step, so the two enums must keep the same numbering.
static_assert(OnboardingModel::Done == static_cast<int>(OnboardingStep::Done) &&
              OnboardingModel::Coaching == static_cast<int>(OnboardingStep::Coaching));

QStringList OnboardingModel::letter() const {
    QStringList paragraphs;
    for (std::string_view p : letterParagraphs) paragraphs << qtText(p);
    return paragraphs;
}

QString OnboardingModel::signature() const {
    return qtText(kLetterSignature);
}

QList<SlideView> OnboardingModel::slides() const {
    QList<SlideView> list;
    for (const IntroSlide& s : introSlides) {
        QStringList bullets;
        // Only the first bulletCount entries of the slide's bullets are used.
        for (int i = 0; i < s.bulletCount; ++i)
            bullets << qtText(s.bullets[static_cast<std::size_t>(i)]);
        list.push_back({qtText(s.title), qtText(s.lead), qtText(s.video), s.videoAspect, bullets});
    }
    return list;
}

QList<ChoiceView> OnboardingModel::choices() const {
    QList<ChoiceView> list;
    for (const CoachingChoice& c : coachingChoices)
        list.push_back({qtText(c.name), qtText(c.desc)});
    return list;
}

QString OnboardingModel::scanBadge() const {
    return qtText(m_scan.badge);
}

QString OnboardingModel::scanCaption() const {
    return qtText(m_scan.caption);
}

QString OnboardingModel::ringText() const {
    return qtText(m_scan.ringText);
}

void OnboardingModel::goTo(OnboardingStep step) {
    if (step == m_step) return;
    m_step = step;
    if (step == OnboardingStep::Coaching) {
        // The stored style, read when the step opens.
        const int index = coachingChoiceIndex(
            m_snapshot ? preselectedCoachingStyle(m_snapshot->settings) : CoachingStyle::Balanced);
        // A card picked earlier is replaced by the stored style's card, and chosenChanged fires
        // only if the index moves.
        if (index != m_chosen) {
            m_chosen = index;
            emit chosenChanged();
        }
    }
    // Reaching Scan asks the monitor to start the camera; stepChanged comes after any
    // chosenChanged.
    if (step == OnboardingStep::Scan) m_send(command::StartOnboardingCamera{});
    emit stepChanged();
}

void OnboardingModel::advance() {
    switch (m_step) {
        case OnboardingStep::Welcome:
        case OnboardingStep::Letter:
        case OnboardingStep::How0:
        case OnboardingStep::How1:
            // These four steps are taken to always have a next step in the rules.
            goTo(*nextOnboardingStep(m_step));
            break;
        default:
            // The coaching, scan and done steps move on through their own actions.
            break;
    }
}

void OnboardingModel::choose(int index) {
    // Out-of-range and unchanged indices are ignored; with N cards, choose(N) and choose(-1) do
    // nothing.
    if (index < 0 || index >= static_cast<int>(coachingChoices.size()) || index == m_chosen) return;
    m_chosen = index;
    emit chosenChanged();
}

void OnboardingModel::continueWithStyle() {
    if (m_step != OnboardingStep::Coaching) return;
    // The settings patch is sent before goTo, so it reaches the monitor ahead of
    // StartOnboardingCamera.
    const CoachingStyle style = coachingChoices[static_cast<std::size_t>(m_chosen)].style;
    m_send(command::ChangeSettings{coachingStylePatch(style)});
    goTo(OnboardingStep::Scan);
}

void OnboardingModel::calibrate() {
    if (m_step != OnboardingStep::Scan || !m_scan.buttonEnabled) return;
    // m_pressed feeds scanView, so the view is recomputed at once with the press counted.
    m_pressed = true;
    refreshScan();
    // Called on the monitoring thread once the capture is over.
    QPointer<OnboardingModel> self(this);
    m_send(command::CalibrateForOnboarding{[self] {
        // The model outlives the monitor; the guard is for tests that end early.
        if (!self) return;
        // The step change is posted to the model's own thread and moves to Done only if the flow
        // is still on Scan when it runs.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                if (self && self->m_step == OnboardingStep::Scan) self->goTo(OnboardingStep::Done);
            },
            Qt::QueuedConnection);
    }});
}

void OnboardingModel::finish() {
    // m_finished makes CompleteOnboarding go out at most once, however often "Let's go" is
    // pressed.
    if (m_step != OnboardingStep::Done || m_finished) return;
    m_finished = true;
    m_send(command::CompleteOnboarding{});
}

}  // namespace trellan::views
