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

    // An item's box for the placement rules; shownBox gives an empty one while it is hidden.
    function boxOf(item: Item): rect {
        return Qt.rect(item.x, item.y, item.width, item.height)
    }
    function shownBox(item: Item): rect {
        return item.visible ? boxOf(item) : Qt.rect(0, 0, 0, 0)
    }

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
        workingSizeTaken()
    }
    // The program puts back the size and place of the last run here.
    signal workingSizeTaken()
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

    // The keys belong to `root` whenever no control can take them. A popup or dialog that
    // closes leaves the focus on the window's content item, outside `root`; a control that
    // hides with its page or step keeps the focus (and swallows the keys) unless it is taken
    // from it. Either way it comes back here.
    onActiveFocusItemChanged: {
        if (active && (activeFocusItem === null || activeFocusItem === contentItem))
            root.forceActiveFocus(Qt.OtherFocusReason)
    }
    readonly property bool focusHidden: activeFocusItem !== null && !activeFocusItem.visible
    // `root` is a focus scope: it would hand the focus straight back to the hidden control,
    // so the control lets go first, on the next turn (moving the focus inside this handler
    // would change what it reads).
    onFocusHiddenChanged: if (focusHidden) releaseHiddenFocus.restart()
    Timer {
        id: releaseHiddenFocus
        interval: 0
        onTriggered: {
            if (!window.focusHidden) return
            window.activeFocusItem.focus = false
            root.forceActiveFocus(Qt.OtherFocusReason)
        }
    }
    onActiveChanged: if (active && activeFocusItem === null) root.forceActiveFocus(Qt.ActiveWindowFocusReason)

    Shortcut { sequence: "Ctrl+Q"; context: Qt.WindowShortcut; onActivated: Qt.quit() }
    // To the tray, as the window's close button does.
    Shortcut { sequence: "Ctrl+W"; context: Qt.WindowShortcut; onActivated: window.close() }
    Shortcut {
        sequence: "Ctrl+,"
        context: Qt.WindowShortcut
        enabled: window.monitor.showControlBar || window.monitor.showPage
        onActivated: window.monitor.openSettings()
    }

    FocusScope {
        id: root
        anchors.fill: parent
        focus: true
        // Keys no control took; what they do is the monitor model's rule.
        Keys.onPressed: (event) => {
            const controlFocused = window.activeFocusItem !== null && window.activeFocusItem !== root
            switch (window.monitor.keyResponse(event.key, controlFocused)) {
            case MonitorModel.TogglePauseKey:
                window.monitor.togglePause()
                event.accepted = true
                break
            case MonitorModel.ClosePageKey:
                event.accepted = window.monitor.closePage()
                break
            case MonitorModel.PressPrimaryKey:
                onboardingFlow.pressPrimary()
                event.accepted = true
                break
            default:
                break
            }
        }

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
            id: veil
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
            id: updateBanner
            objectName: "updateBanner"
            visible: window.monitor.showUpdateBanner
            z: Theme.levelControls
            readonly property point spot: window.monitor.updateBannerSpot(
                Qt.size(parent.width, parent.height), Qt.size(width, height),
                window.boxOf(scorePanel),
                controlBar.visible, window.boxOf(controlBar))
            x: spot.x
            y: spot.y
            updates: window.updates
        }
        NoticePill {
            objectName: "importNotice"
            z: Theme.levelControls
            maximumWidth: Math.min(560, parent.width - 40)
            readonly property point spot: window.monitor.noticeSpot(
                Qt.size(parent.width, parent.height), Qt.size(width, height),
                window.boxOf(scorePanel),
                controlBar.visible, window.boxOf(controlBar),
                [window.shownBox(updateBanner), window.shownBox(reconnecting)])
            // Over a page the top holds its title: at the bottom, over the reconnecting pill.
            readonly property real besides: reconnecting.visible ? reconnecting.height + 8 : 0
            x: window.monitor.showPage ? (parent.width - width) / 2 : spot.x
            y: window.monitor.showPage ? parent.height - height - 20 - besides : spot.y
            monitor: window.monitor
        }
        PillBanner {
            id: reconnecting
            visible: window.monitor.showReconnecting
            z: Theme.levelControls
            anchors.horizontalCenter: parent.horizontalCenter
            // Over a page the top holds its title: the pills go to the bottom instead.
            y: window.monitor.showPage ? parent.height - height - 20 : 20
            text: "Reconnecting camera…"
        }
        OnboardingFlow {
            id: onboardingFlow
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
        // Warnings and notices, announced as they appear.
        Item {
            Accessible.role: Accessible.AlertMessage
            Accessible.name: window.monitor.showCenterMessage ? window.monitor.centerMessage : ""
        }
        CenterMessage {
            visible: window.monitor.showCenterMessage
            anchors.centerIn: parent
            // A warning raised before a pause stays, under the veil's glyph and label; a long
            // notice keeps clear of the Today card.
            anchors.verticalCenterOffset: veil.visible
                ? (veil.markHeight + height) / 2 + 28
                : window.monitor.centerMessageDrop(Qt.size(parent.width, parent.height),
                    Qt.size(width, height), scorePanel.visible,
                    window.boxOf(scorePanel))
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
            offersCameras: window.monitor.errorOffersCameras
            cameraData: window.cameraData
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
