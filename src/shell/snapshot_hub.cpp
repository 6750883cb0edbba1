/*
 * Snapshots published from any thread are posted to the hub's own thread, where deliver keeps the
 * newest as latest and hands it to each subscriber in subscription order.
 */
#include "shell/snapshot_hub.h"

namespace trellan::shell {

void SnapshotHub::subscribe(Subscriber subscriber) {
    m_subscribers.push_back(std::move(subscriber));
}

void SnapshotHub::publish(std::shared_ptr<const MonitorSnapshot> snapshot) {
    // The queued call runs deliver on the hub's thread after publish has returned.
    QMetaObject::invokeMethod(
        this, [this, snapshot = std::move(snapshot)] { deliver(snapshot); }, Qt::QueuedConnection);
}

void SnapshotHub::deliver(const std::shared_ptr<const MonitorSnapshot>& snapshot) {
    // A null snapshot neither replaces latest nor reaches any subscriber.
    if (!snapshot) return;
    m_latest = snapshot;
    for (const Subscriber& subscriber : m_subscribers) subscriber(snapshot);
}

}  // namespace trellan::shell
