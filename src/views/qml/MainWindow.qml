import QtQuick
import QtQuick.Window
import Trellan

// The main window: the live camera view and every layer of the monitor's states over it.
Window {
    id: window
    required property MonitorModel monitor
    required property SettingsModel settings
    required property DashboardModel dashboard
    required property OnboardingModel onboarding
    required property CameraDataModel cameraData
    required property UpdateModel updates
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
    onWorkingChanged: working ? takeWorkingSize() : takeOnboardingSize()
    Component.onCompleted: if (working) takeWorkingSize()

    // In this order: no maximum, the minimum, then the size, centred on its screen.
    function takeWorkingSize() {
        maximumWidth = 16777215
        maximumHeight = 16777215
        minimumWidth = 560
        minimumHeight = 600
        width = 900
        height = 640
        x = Screen.virtualX + (Screen.width - width) / 2
        y = Screen.virtualY + (Screen.height - height) / 2
    }
    // Back to the flow's fixed size, should it run again: in this order, so that the working
    // size's 600 px minimum height never holds the window above 560.
    function takeOnboardingSize() {
        minimumWidth = 700
        minimumHeight = 560
        maximumWidth = 700
        maximumHeight = 560
        width = 700
        height = 560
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
            // The blur behind the calibration overlay and the baseline prompt.
            blurRadius: window.monitor.showCalibration ? 2 : window.monitor.showBaselinePrompt ? 4 : 0
        }
        ScorePanel {
            id: scorePanel
            objectName: "scorePanel"
            visible: window.monitor.showScorePanel
            z: Theme.levelPanel
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 20
            monitor: window.monitor
            onOpenCalibration: window.monitor.openCalibration()
            onOpenDashboard: window.monitor.openDashboard()
        }
        PillBanner {
            visible: window.monitor.showWarmingUp
            z: Theme.levelPanel
            x: 20
            y: 20
            text: "Warming up…"
            leftPadding: 18
            rightPadding: 18
            fades: false
        }
        LoadingScreen {
            objectName: "loading"
            visible: window.monitor.showLoading
            anchors.fill: parent
            z: Theme.levelLoading
            text: "Starting your camera…"
        }
        CalibrationPanel {
            visible: window.monitor.showPage && window.monitor.page === MonitorModel.CalibrationPage
            anchors.fill: parent
            z: Theme.levelPage
            monitor: window.monitor
        }
        Dashboard {
            objectName: "dashboard"
            visible: window.monitor.showPage && window.monitor.page === MonitorModel.DashboardPage
            anchors.fill: parent
            z: Theme.levelPage
            dashboard: window.dashboard
            onClose: window.monitor.closePage()
        }
        SettingsScreen {
            objectName: "settingsScreen"
            visible: window.monitor.showPage && window.monitor.page === MonitorModel.SettingsPage
            anchors.fill: parent
            z: Theme.levelPage
            settings: window.settings
            cameraData: window.cameraData
            monitor: window.monitor
            onClose: window.monitor.closePage()
        }
        DimVeil {
            visible: window.monitor.veil !== ""
            anchors.fill: parent
            z: Theme.levelVeil
            label: window.monitor.veil
            monitor: window.monitor
        }
        ControlBar {
            id: controlBar
            visible: window.monitor.showControlBar
            z: Theme.levelControls
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.rightMargin: 24
            anchors.bottomMargin: 28
            monitor: window.monitor
            onOpenSettings: window.monitor.openSettings()
        }
        UpdateBanner {
            objectName: "updateBanner"
            visible: window.monitor.showUpdateBanner
            z: Theme.levelControls
            readonly property point spot: window.monitor.updateBannerSpot(
                Qt.size(parent.width, parent.height), Qt.size(width, height),
                scorePanel.visible, Qt.rect(scorePanel.x, scorePanel.y, scorePanel.width, scorePanel.height),
                controlBar.visible, Qt.rect(controlBar.x, controlBar.y, controlBar.width, controlBar.height))
            x: spot.x
            y: spot.y
            updates: window.updates
        }
        PillBanner {
            visible: window.monitor.showReconnecting
            z: Theme.levelControls
            anchors.horizontalCenter: parent.horizontalCenter
            y: 20
            text: "Reconnecting camera…"
        }
        OnboardingFlow {
            objectName: "onboarding"
            visible: window.monitor.showOnboarding
            anchors.fill: parent
            z: Theme.levelOnboarding
            onboarding: window.onboarding
            monitor: window.monitor
        }
        BaselinePrompt {
            visible: window.monitor.showBaselinePrompt
            anchors.fill: parent
            z: Theme.levelOnboarding
            monitor: window.monitor
        }
        CenterMessage {
            visible: window.monitor.showCenterMessage
            anchors.centerIn: parent
            z: Theme.levelMessage
            text: window.monitor.centerMessage
        }
        FixedConfirmation {
            visible: window.monitor.showConfirmation
            anchors.centerIn: parent
            z: Theme.levelMessage
        }
        ErrorScreen {
            objectName: "errorScreen"
            visible: window.monitor.showError
            anchors.fill: parent
            z: Theme.levelMessage
            title: window.monitor.errorTitle
            detail: window.monitor.errorDetail
            settingsButton: window.monitor.errorSettingsButton
            onTryAgain: window.monitor.tryAgain()
            onOpenSettings: window.monitor.openCameraPrivacySettings()
        }
        ErrorScreen {
            objectName: "storeErrorScreen"
            visible: window.monitor.showStoreError
            anchors.fill: parent
            z: Theme.levelStoreError
            title: window.monitor.storeErrorTitle
            detail: window.monitor.storeErrorDetail
            continueButton: window.monitor.storeErrorButton
            onContinueAnyway: window.monitor.continueWithoutStore()
        }
        CalibrationOverlay {
            visible: window.monitor.showCalibration
            anchors.fill: parent
            z: Theme.levelCalibration
            monitor: window.monitor
        }
    }
}
