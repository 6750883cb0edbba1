#include "monitor/monitor_runner.h"

#include <cassert>
#include <utility>

#include "store/baseline_record.h"

namespace trellan {

MonitorRunner::MonitorRunner(Options options) : m_options(std::move(options)) {
    assert(m_options.store && m_options.desktop);
    m_thread.invoke([this] {
        KeyValueStore& store = *m_options.store;
        m_engine = std::make_unique<PostureEngine>(
            loadBaseline(store), [&store](const Baseline& b) { (void)saveBaseline(store, b); });
        m_engine->setLandmarkerFactories(m_options.poseLandmarkers, m_options.faceLandmarkers);
        m_engine->setLoadRunner([this](std::function<void()> work, std::function<void()> finish) {
            m_workers.run(std::move(work), std::move(finish));
        });
        m_controller = std::make_unique<MonitorController>(
            MonitorDeps{m_thread, m_clock, *m_engine, store, m_options.cameras, *m_options.desktop,
                        [this](std::function<void()> work, std::function<void()> finish) {
                            m_workers.run(std::move(work), std::move(finish));
                        },
                        m_options.sessionActive, m_options.log, m_options.cameraOverride});
        m_feed = m_controller->cameraKeeper().feed();
        m_controller->setSnapshotListener([this](std::shared_ptr<const MonitorSnapshot> s) {
            {
                std::lock_guard lock(m_snapshotMutex);
                m_snapshot = s;
            }
            if (m_options.listener) m_options.listener(std::move(s));
        });
        m_controller->setEventListener(m_options.events);
        {
            std::lock_guard lock(m_snapshotMutex);
            m_snapshot = m_controller->snapshot();
        }
        m_controller->startMonitoring();
    });
}

MonitorRunner::~MonitorRunner() {
    m_thread.invoke([this] { m_controller->stopMonitoring(); });
    // A model load or a camera start still under way finishes on the thread, where the
    // stopped controller drops it.
    m_workers.joinAll();
    m_thread.invoke([this] {
        m_controller.reset();
        m_engine.reset();
        m_options.store.reset();
    });
    m_thread.stop();
}

void MonitorRunner::send(MonitorCommand command) {
    m_thread.post([this, command = std::move(command)] {
        if (m_controller) m_controller->handle(command);
    });
}

std::shared_ptr<const MonitorSnapshot> MonitorRunner::snapshot() const {
    std::lock_guard lock(m_snapshotMutex);
    return m_snapshot;
}

}  // namespace trellan
