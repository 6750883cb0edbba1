#include "monitor/monitor_snapshot.h"

namespace trellan {

int MonitorSnapshot::averageScore() const {
    const auto average = trellan::averageScore(today.activity);
    return average ? static_cast<int>(*average) : 0;
}

bool MonitorSnapshot::operator==(const MonitorSnapshot& o) const {
    return status == o.status && modelsReady == o.modelsReady && active == o.active &&
           steppedAway == o.steppedAway && tooFarActive == o.tooFarActive &&
           cameraTrouble == o.cameraTrouble && onboardingDone == o.onboardingDone &&
           cameraName == o.cameraName && problem == o.problem && reading == o.reading &&
           latestReading == o.latestReading && previewResets == o.previewResets &&
           coach == o.coach && calibration == o.calibration && today.dayKey == o.today.dayKey &&
           today.activity == o.today.activity && history == o.history && settings == o.settings;
}

}  // namespace trellan
