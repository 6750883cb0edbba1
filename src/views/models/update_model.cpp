/*
 * Wraps an UpdateController for QML. The constructors build the controller's effects (restart,
 * opening addresses through the caller's opener, warnings to qWarning, change notices and the wall
 * clock) and give it either an event-loop scheduler the model owns or one the caller supplies.
 * After each change the controller calls refresh, which recomputes the banner and emits changed
 * only when the set of shown values differs from the last one. connectUpdateScreens then passes
 * that state on to the monitor and settings models.
 */
#include "views/models/update_model.h"

#include <QDateTime>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "views/models/monitor_model.h"
#include "views/models/qt_text.h"
#include "views/models/settings_model.h"

namespace trellan::views {
namespace {

// Timers on the thread that made the scheduler, from its event loop. The update checks are
// the only user: a few timers a day, so one QTimer each.
class EventLoopScheduler final : public Scheduler {
public:
    TimerId schedule(double delayMs, Task task) override {
        return add(delayMs, false, std::move(task));
    }
    TimerId scheduleRepeating(double periodMs, Task task) override {
        return add(periodMs, true, std::move(task));
    }
    void cancel(TimerId id) override { drop(id); }
    void post(Task task) override {
        // Queued on m_context, so the task runs later from the event loop of the context's thread,
        // never inside post.
        QMetaObject::invokeMethod(&m_context, std::move(task), Qt::QueuedConnection);
    }

private:
    TimerId add(double ms, bool repeating, Task task) {
        // Ids count up from 1 and are not reused.
        const TimerId id = m_nextId++;
        auto* timer = new QTimer(&m_context);
        // Six hours should be six hours, not within the 5 % a coarse timer allows.
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(!repeating);
        // Delays are rounded up and bounded: 1.2 ms becomes 2 ms, a negative delay becomes 0, and
        // anything past INT_MAX ms (about 24.8 days) is capped there.
        const double clamped = std::clamp(std::ceil(ms), 0.0, static_cast<double>(INT_MAX));
        timer->setInterval(static_cast<int>(clamped));
        // m_context is the connection's context, so the slot is disconnected when the scheduler
        // goes.
        QObject::connect(timer, &QTimer::timeout, &m_context,
                         [this, id, repeating, task = std::move(task)] {
                             // A one-shot leaves the map before its task runs, so a task that
                             // reschedules or cancels its own id finds no stale entry. A repeating
                             // timer stays until cancelled.
                             if (!repeating) drop(id);
                             task();
                         });
        m_timers[id] = timer;
        timer->start();
        return id;
    }
    void drop(TimerId id) {
        const auto it = m_timers.find(id);
        // An unknown or already-fired id is ignored, so cancelling twice does nothing.
        if (it == m_timers.end()) return;
        it->second->stop();
        // Later: the timer may be the one whose signal runs now.
        it->second->deleteLater();
        m_timers.erase(it);
    }

    QObject m_context;  // owns the timers; their connections end with it
    TimerId m_nextId = 1;
    std::map<TimerId, QTimer*> m_timers;
};

}  // namespace

// Passes a fresh owned scheduler and no borrowed one. The private constructor uses whichever is
// set.
UpdateModel::UpdateModel(update::UpdateBackend& backend, Restart restart, OpenUrl openUrl,
                         QString downloadPage, QObject* parent)
    : UpdateModel(backend, std::make_unique<EventLoopScheduler>(), nullptr, std::move(restart),
                  std::move(openUrl), std::move(downloadPage), parent) {}

UpdateModel::UpdateModel(update::UpdateBackend& backend, Scheduler& scheduler, Restart restart,
                         OpenUrl openUrl, QString downloadPage, QObject* parent)
    : UpdateModel(backend, nullptr, &scheduler, std::move(restart), std::move(openUrl),
                  std::move(downloadPage), parent) {}

UpdateModel::UpdateModel(update::UpdateBackend& backend, std::unique_ptr<Scheduler> own,
                         Scheduler* scheduler, Restart restart, OpenUrl openUrl,
                         QString downloadPage, QObject* parent)
    : QObject(parent), m_ownScheduler(std::move(own)) {
    UpdateController::Effects effects;
    effects.restartApp = std::move(restart);
    effects.openUrl = [open = std::move(openUrl)](std::string_view url) {
        // Without an opener, every open reports false.
        return open ? open(qtText(url)) : false;
    };
    effects.warn = [](std::string_view line) { qWarning().noquote() << qtText(line); };
    // The controller is owned by the model, so this pointer lives at least as long as the
    // controller.
    effects.changed = [this] { refresh(); };
    effects.wallClockMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_controller =
        std::make_unique<UpdateController>(backend, scheduler ? *scheduler : *m_ownScheduler,
                                           downloadPage.toStdString(), std::move(effects));
    m_banner = updateBanner(state());
    // Version and the check-failure fields start empty here, so the first refresh whose hooks set
    // any of them emits changed.
    m_shown = {m_banner, std::nullopt, state().updateStatus, progress(), dismissed()};
}

// The controller goes first: its timers are cancelled while the scheduler still exists.
UpdateModel::~UpdateModel() {
    m_controller.reset();
}

// The controller tells of a change after making it, so what QML last saw is kept to compare.
void UpdateModel::refresh() {
    m_banner = updateBanner(state());
    const UpdateHooks h = hooks();
    Shown now{m_banner, h.version, h.status, progress(), dismissed(), h.checkFailed, h.retryAt};
    // Nothing is emitted when QML would see the same values.
    if (now == m_shown) return;
    m_shown = std::move(now);
    emit changed();
}

QString UpdateModel::bannerText() const {
    return QString::fromStdString(m_banner.text);
}

QString UpdateModel::mainButton() const {
    return qtText(m_banner.mainButton);
}

QString UpdateModel::version() const {
    // Empty when no update is known.
    return known() ? QString::fromStdString(state().knownUpdate->version) : QString();
}

QString UpdateModel::status() const {
    return qtText(updateStatusName(state().updateStatus));
}

void connectUpdateScreens(UpdateModel& updates, MonitorModel& monitor, SettingsModel& settings) {
    // Captures the three models by reference. The connection below uses monitor as its context, so
    // it ends when the monitor model is destroyed.
    const auto show = [&updates, &monitor, &settings] {
        settings.setUpdateHooks(updates.hooks());
        monitor.setUpdateBanner(updates.known(), updates.dismissed());
    };
    QObject::connect(&updates, &UpdateModel::changed, &monitor, show);
    QObject::connect(&settings, &SettingsModel::updateActionRequested, &updates,
                     &UpdateModel::runUpdateAction);
    // Runs once at once, so both screens start from the current update state.
    show();
}

}  // namespace trellan::views
