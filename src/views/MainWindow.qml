import QtQuick
import QtQuick.Window
import Trellan

// The main window: the live camera view and every layer of the monitor's states over it.
Window {
    id: window
    required property MonitorModel monitor
    // Until onboarding is done the window keeps the size the flow is laid out for; then it
    // becomes a normal window of its working size, once per run.
    readonly property bool working: monitor.onboardingDone
    width: 700
    height: 560
    minimumWidth: 700
    minimumHeight: 560
    maximumWidth: 700
    maximumHeight: 560
    title: monitor.windowTitle
    onWorkingChanged: if (working) takeWorkingSize()
    Component.onCompleted: if (working) takeWorkingSize()

    // In this order: no maximum, the minimum, then the size, centred on its screen.
    function takeWorkingSize() {
        maximumWidth = 16777215
        maximumHeight = 16777215
        minimumWidth = 560
        minimumHeight = 600
        width = 900
        height = 640
        x = screen.virtualX + (screen.width - width) / 2
        y = screen.virtualY + (screen.height - height) / 2
    }
    color: Theme.warm

    Item {
        id: root
        anchors.fill: parent
        focus: true
        Keys.onSpacePressed: (event) => { event.accepted = true; window.monitor.togglePause() }
        Keys.onEscapePressed: (event) => { event.accepted = window.monitor.closePage() }

        LiveView {
            id: live
            anchors.fill: parent
            monitor: window.monitor
        }
        ScorePanel {
            objectName: "scorePanel"
            visible: window.monitor.showScorePanel
            z: Theme.levelPanel
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 20
            monitor: window.monitor
            onOpenCalibration: window.monitor.openCalibration()
        }
        Loader {
            active: window.monitor.showWarmingUp
            z: Theme.levelPanel
            x: 20
            y: 20
            sourceComponent: PillBanner {
                text: "Warming up…"
                leftPadding: 18
                rightPadding: 18
                fades: false
            }
        }
        LoadingScreen {
            objectName: "loading"
            visible: window.monitor.showLoading
            anchors.fill: parent
            z: Theme.levelLoading
            text: "Starting your camera…"
        }
        Loader {
            anchors.fill: parent
            z: Theme.levelPage
            active: window.monitor.showPage && window.monitor.page === "calibration"
            sourceComponent: CalibrationPanel { monitor: window.monitor }
        }
        Loader {
            anchors.fill: parent
            z: Theme.levelVeil
            active: window.monitor.veil !== ""
            sourceComponent: DimVeil { label: window.monitor.veil; backdrop: live }
        }
        ControlBar {
            visible: window.monitor.showControlBar
            z: Theme.levelControls
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 24
            anchors.bottomMargin: 28
            monitor: window.monitor
        }
        Loader {
            active: window.monitor.showReconnecting
            z: Theme.levelControls
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            sourceComponent: PillBanner { text: "Reconnecting camera…" }
        }
        Loader {
            anchors.fill: parent
            z: Theme.levelOnboarding
            active: window.monitor.showBaselinePrompt
            sourceComponent: BaselinePrompt { monitor: window.monitor; backdrop: live }
        }
        Loader {
            anchors.centerIn: parent
            z: Theme.levelMessage
            active: window.monitor.showCenterMessage
            sourceComponent: CenterMessage { text: window.monitor.centerMessage }
        }
        Loader {
            anchors.centerIn: parent
            z: Theme.levelMessage
            active: window.monitor.showConfirmation
            sourceComponent: FixedConfirmation {}
        }
        ErrorScreen {
            objectName: "errorScreen"
            visible: window.monitor.showError
            anchors.fill: parent
            z: Theme.levelMessage
            title: window.monitor.errorTitle
            detail: window.monitor.errorDetail
            settingsButton: window.monitor.errorSettingsButton
            onTryAgain: window.monitor.modelError ? window.monitor.retryModels()
                                                  : window.monitor.startCamera()
            onOpenSettings: window.monitor.openCameraPrivacySettings()
        }
        Loader {
            anchors.fill: parent
            z: Theme.levelCalibration
            active: window.monitor.showCalibration
            sourceComponent: CalibrationOverlay { monitor: window.monitor; backdrop: live }
        }
    }
}
