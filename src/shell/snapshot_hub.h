#pragma once
// Where the monitor's snapshots meet the screens: each snapshot, published on the monitoring
// thread, reaches every subscriber once, in the order they subscribed, on the GUI thread.

#include <QObject>
#include <functional>
#include <memory>
#include <vector>

#include "monitor/monitor_snapshot.h"

namespace trellan::shell {

class SnapshotHub : public QObject {
    Q_OBJECT
public:
    using Subscriber = std::function<void(const std::shared_ptr<const MonitorSnapshot>&)>;
    using QObject::QObject;

    // GUI thread, before the first snapshot.
    void subscribe(Subscriber subscriber);
    // Any thread.
    void publish(std::shared_ptr<const MonitorSnapshot> snapshot);
    // GUI thread: hands `snapshot` to every subscriber now.
    void deliver(const std::shared_ptr<const MonitorSnapshot>& snapshot);
    // GUI thread: the snapshot delivered last (none before the first).
    const std::shared_ptr<const MonitorSnapshot>& latest() const { return m_latest; }

private:
    std::vector<Subscriber> m_subscribers;
    std::shared_ptr<const MonitorSnapshot> m_latest;
};

}  // namespace trellan::shell
