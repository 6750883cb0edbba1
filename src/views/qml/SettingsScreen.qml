import QtQuick
import Trellan

// The settings page over the main screen: a sidebar of pages and the page itself. Every
// change is written at once; there is no save.
Rectangle {
    id: screen
    required property SettingsModel settings
    required property CameraDataModel cameraData
    required property MonitorModel monitor
    signal close()
    color: Theme.warm
    // Each opening, and each page, starts at its top.
    onVisibleChanged: if (visible) { settings.opened(); content.contentY = 0 }
    Connections {
        target: screen.settings
        function onSectionChanged() { content.contentY = 0 }
    }

    readonly property string gearGlyph: "M12 15a3 3 0 1 0 0-6a3 3 0 0 0 0 6z M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3a1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5a1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8a1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1a1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5a1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"
    readonly property string cameraGlyph: "M5 6h9a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2z M16 10l5-3v10l-5-3z"
    readonly property string boxGlyph: "M21 8l-9-5l-9 5v8l9 5l9-5z M3.3 7.6L12 12.5l8.7-4.9 M12 12.5V21"
    readonly property string checkGlyph: "M5 12.5l4.5 4.5L19 7.5"
    readonly property string alertGlyph: "M12 3a9 9 0 1 0 0 18a9 9 0 0 0 0-18z M12 7.5v5.5 M12 16.5v.01"
    readonly property bool general: settings.section === SettingsModel.General
    readonly property bool myApp: settings.section === SettingsModel.MyApp
    readonly property bool camera: settings.section === SettingsModel.Camera

    // A control reached with Tab below or above the scrolled part comes into view.
    Connections {
        target: screen.Window.window
        function onActiveFocusItemChanged() {
            const item = screen.Window.window ? screen.Window.window.activeFocusItem : null
            if (screen.visible && item) screen.reveal(item)
        }
    }
    function reveal(item) {
        let inside = item
        while (inside && inside !== page) inside = inside.parent
        if (!inside) return
        const top = item.mapToItem(page, 0, 0).y - 12
        const bottom = top + item.height + 24
        if (top < content.contentY) content.contentY = Math.max(0, top)
        else if (bottom > content.contentY + content.height)
            content.contentY = Math.min(page.height - content.height, bottom - content.height)
    }

    // Pointer events stop here: nothing of the camera screen underneath reacts.
    MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: (w) => w.accepted = true }

    Rectangle {
        id: sidebar
        width: 200
        height: parent.height
        color: "#EFECE5"
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Theme.hairline
        }
        Column {
            x: 12
            y: 16
            width: sidebar.width - 24
            spacing: 3
            SidebarItem {
                width: parent.width
                label: "General"
                glyph: screen.gearGlyph
                current: screen.general
                onClicked: screen.settings.showSection(SettingsModel.General)
            }
            Text {
                leftPadding: 11
                topPadding: 16 - 3
                bottomPadding: 8 - 3
                text: "Trellan"
                font.family: Theme.fontSans
                font.pixelSize: 11
                font.weight: Theme.semiBold
                font.letterSpacing: 10.5 * 0.08
                font.capitalization: Font.AllUppercase
                color: Theme.subtle
            }
            SidebarItem {
                width: parent.width
                label: "My App"
                glyph: screen.boxGlyph
                current: screen.myApp
                onClicked: screen.settings.showSection(SettingsModel.MyApp)
            }
            SidebarItem {
                objectName: "cameraDataItem"
                width: parent.width
                label: "Camera & data"
                glyph: screen.cameraGlyph
                current: screen.camera
                onClicked: screen.settings.showSection(SettingsModel.Camera)
            }
        }
    }

    Flickable {
        id: content
        objectName: "settingsContent"
        x: sidebar.width
        width: screen.width - sidebar.width
        height: screen.height
        contentHeight: page.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: page
            width: content.width
            height: Math.max(content.height, column.implicitHeight + footer.implicitHeight + 24 + 40 + 22)

            Column {
                id: column
                x: 28
                y: 24
                width: page.width - 56

                Text {
                    text: screen.general ? "Settings" : screen.myApp ? "My App" : "Camera & data"
                    bottomPadding: 20
                    font.family: Theme.fontSans
                    font.pixelSize: 22
                    font.weight: Theme.semiBold
                    font.letterSpacing: -0.44
                    color: Theme.pageInk
                }

                // General
                Column {
                    visible: screen.general
                    width: parent.width
                    SectionLabel { text: "Coaching style"; bottomPadding: 12 }
                    StyleControl {
                        width: parent.width
                        name: "Coaching style"
                        labels: screen.settings.styleLabels
                        currentIndex: screen.settings.styleIndex
                        onActivated: (index) => screen.settings.chooseStyle(index)
                    }
                    Item { width: 1; height: 14 }
                    Text {
                        width: parent.width
                        bottomPadding: 14
                        wrapMode: Text.Wrap
                        textFormat: Text.StyledText
                        text: "<b><font color=\"" + Theme.pageInk + "\">" + screen.settings.styleBold
                              + "</font></b>" + screen.settings.styleRest
                        // Measured all in bold, a little wide, so the measure always holds the text.
                        rightPadding: Math.max(0, width - ThemeFonts.balancedWidth(
                            screen.settings.styleBold + screen.settings.styleRest,
                            Qt.font({ family: font.family, pixelSize: font.pixelSize, bold: true }),
                            width))
                        lineHeightMode: Text.FixedHeight
                        lineHeight: Theme.lineHeight(font.pixelSize, 1.45)
                        font.family: Theme.fontSans
                        font.pixelSize: 14
                        color: Theme.body
                    }
                    Row {
                        visible: !screen.settings.custom
                        width: parent.width
                        spacing: 10
                        Repeater {
                            model: screen.settings.tiles
                            delegate: SettingsTile {
                                required property tileView modelData
                                width: (parent.width - 20) / 3
                                value: modelData.value
                                caption: modelData.caption
                            }
                        }
                    }
                    Rectangle {
                        visible: screen.settings.custom
                        width: parent.width
                        height: sliders.implicitHeight + 32
                        radius: 14
                        color: Theme.white
                        border.color: Theme.border
                        border.width: 1
                        Column {
                            id: sliders
                            x: 16
                            y: 16
                            width: parent.width - 32
                            spacing: 16
                            Repeater {
                                model: screen.settings.sliders
                                delegate: SettingsSlider {
                                    required property sliderView modelData
                                    required property int index
                                    width: parent ? parent.width : 0
                                    name: modelData.name
                                    valueText: modelData.valueText
                                    description: modelData.description
                                    from: modelData.from
                                    to: modelData.to
                                    stepSize: modelData.step
                                    knob: modelData.knob
                                    onMoved: (value) => screen.settings.moveSlider(index, value)
                                }
                            }
                        }
                    }
                    SectionLabel { text: "Nudges"; topPadding: 26; bottomPadding: 12 }
                    SettingsRow {
                        width: parent.width
                        name: "Do not disturb"
                        line: screen.settings.doNotDisturbLine
                        ruled: false
                        verticalPadding: 4
                        ToggleSwitch {
                            name: "Do not disturb"
                            checked: screen.settings.doNotDisturb
                            onToggled: (on) => screen.settings.setDoNotDisturb(on)
                        }
                    }

                    SectionLabel { text: "Reminders"; topPadding: 26; bottomPadding: 12 }
                    SettingsRow {
                        width: parent.width
                        name: "Movement breaks"
                        line: screen.settings.breakLine
                        ruled: false
                        verticalPadding: 4
                    }
                    Item { width: 1; height: 8 }
                    StyleControl {
                        objectName: "breakControl"
                        width: parent.width
                        name: "Movement breaks"
                        labels: screen.settings.breakLabels
                        currentIndex: screen.settings.breakIndex
                        fontSize: 13
                        segmentPadding: 7
                        onActivated: (index) => screen.settings.chooseBreak(index)
                    }
                    Item { width: 1; height: 8 }
                    SettingsRow {
                        width: parent.width
                        name: screen.settings.eyeBreakName
                        line: screen.settings.eyeBreakLine
                        ToggleSwitch {
                            objectName: "eyeBreakSwitch"
                            name: screen.settings.eyeBreakName
                            checked: screen.settings.eyeBreak
                            onToggled: (on) => screen.settings.setEyeBreak(on)
                        }
                    }
                    SettingsRow {
                        width: parent.width
                        name: screen.settings.blinkName
                        line: screen.settings.blinkLine
                        ToggleSwitch {
                            objectName: "blinkSwitch"
                            name: screen.settings.blinkName
                            checked: screen.settings.blinkReminders
                            onToggled: (on) => screen.settings.setBlinkReminders(on)
                        }
                    }

                    SectionLabel { text: "Delivery"; topPadding: 26; bottomPadding: 12 }
                    SettingsRow {
                        width: parent.width
                        name: "Show nudges as"
                        line: screen.settings.deliveryLine
                        ruled: false
                        verticalPadding: 4
                    }
                    Item { width: 1; height: 8 }
                    StyleControl {
                        objectName: "deliveryControl"
                        width: parent.width
                        name: "Show nudges as"
                        labels: screen.settings.deliveryLabels
                        currentIndex: screen.settings.deliveryIndex
                        fontSize: 13
                        segmentPadding: 7
                        onActivated: (index) => screen.settings.chooseDelivery(index)
                    }
                }

                // My App
                Column {
                    visible: screen.myApp
                    width: parent.width
                    SectionLabel { text: "Support"; bottomPadding: 12 }
                    SettingsRow {
                        width: parent.width
                        name: "Contact support"
                        line: "Questions, help, or refunds (within 14 days of purchase)"
                        SettingsButton {
                            text: "Contact support"
                            onClicked: screen.settings.openLink("support")
                        }
                    }
                    LinkFallback {
                        width: parent.width
                        settings: screen.settings
                    }
                    SectionLabel { text: "Updates"; topPadding: 26; bottomPadding: 12 }
                    SettingsRow {
                        width: parent.width
                        name: "Check for updates"
                        line: screen.settings.updateLine
                        lineColor: screen.settings.updateWarning ? Theme.orange : Theme.good
                        lineGlyph: screen.settings.updateWarning ? screen.alertGlyph : screen.checkGlyph
                        SettingsButton {
                            visible: screen.settings.updateHasButton
                            primary: true
                            enabled: screen.settings.updateButtonEnabled
                            text: screen.settings.updateButton
                            onClicked: screen.settings.runUpdateAction()
                        }
                    }
                    SectionLabel { text: "About"; topPadding: 26; bottomPadding: 12 }
                    SettingsRow {
                        width: parent.width
                        name: "Version"
                        line: screen.settings.versionLine
                        Text {
                            text: screen.settings.version
                            font.family: Theme.fontSans
                            font.pixelSize: 14
                            color: Theme.muted
                        }
                    }
                }

                CameraDataPage {
                    objectName: "cameraDataPage"
                    visible: screen.camera
                    width: parent.width
                    cameraData: screen.cameraData
                    monitor: screen.monitor
                    onVisibleChanged: if (visible) cameraData.opened()
                }
            }

            SettingsFooter {
                id: footer
                x: 28
                width: page.width - 56
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 22
                onOpenLink: (which) => screen.settings.openLink(which)
            }
        }
    }

    CloseButton {
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: 16
        size: 30
        glyphSize: 13
        hoverColor: Theme.warm
        onClicked: screen.close()
    }
}
