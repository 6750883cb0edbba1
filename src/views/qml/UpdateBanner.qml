import QtQuick
import Trellan

// The update banner over the camera picture: a newer release, its download, the restart
// that finishes it, or the download page after a failure. The update model decides every
// text and button; this only lays them out.
Item {
    id: banner
    required property UpdateModel updates
    // The design's 13.5 px: a pixel size is whole pixels, a point size may be fractional.
    readonly property real textPoints: 13.5 * 72 / (Screen.logicalPixelDensity * 25.4)
    implicitWidth: pill.width
    implicitHeight: pill.height

    BoxShadow { target: pill; radius: pill.radius }
    Rectangle {
        id: pill
        objectName: "updatePill"
        width: content.implicitWidth + 18 + 10
        height: content.implicitHeight + 18
        radius: height / 2
        color: Theme.white
        border.color: Theme.border
        border.width: 1
        Row {
            id: content
            x: 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 14
            Row {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Spinner {
                    visible: banner.updates.spinner
                    anchors.verticalCenter: parent.verticalCenter
                }
                LineIcon {
                    objectName: "downloadArrow"
                    visible: !banner.updates.spinner
                    anchors.verticalCenter: parent.verticalCenter
                    width: 15
                    height: 15
                    color: Theme.orange
                    strokeWidth: 2
                    glyph: "M12 3V14 M7.5 10.5L12 15L16.5 10.5 M5 20H19"
                }
                Text {
                    objectName: "updateText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: banner.updates.bannerText
                    font.family: Theme.fontSans
                    font.pointSize: banner.textPoints
                    font.weight: Theme.semiBold
                    font.letterSpacing: 13.5 * 0.01
                    color: Theme.ink
                    wrapMode: Text.NoWrap
                }
            }
            Row {
                visible: banner.updates.mainButton !== ""
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Rectangle {
                    id: mainButton
                    objectName: "updateMainButton"
                    anchors.verticalCenter: parent.verticalCenter
                    width: mainLabel.implicitWidth + 32
                    height: mainLabel.implicitHeight + 16
                    radius: height / 2
                    color: Theme.ink
                    Accessible.role: Accessible.Button
                    Accessible.name: mainLabel.text
                    Accessible.onPressAction: banner.updates.runUpdateAction()
                    activeFocusOnTab: true
                    Keys.onReturnPressed: banner.updates.runUpdateAction()
                    Keys.onEnterPressed: banner.updates.runUpdateAction()
                    Keys.onSpacePressed: banner.updates.runUpdateAction()
                    FocusRing { cornerRadius: mainButton.radius }
                    Text {
                        id: mainLabel
                        anchors.centerIn: parent
                        text: banner.updates.mainButton
                        font.family: Theme.fontSans
                        font.pixelSize: 13
                        font.weight: Theme.semiBold
                        color: Theme.white
                        wrapMode: Text.NoWrap
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: banner.updates.runUpdateAction()
                    }
                }
                Item {
                    objectName: "updateLater"
                    visible: banner.updates.later
                    anchors.verticalCenter: parent.verticalCenter
                    width: laterLabel.implicitWidth + 6
                    height: laterLabel.implicitHeight + 16
                    Accessible.role: Accessible.Button
                    Accessible.name: laterLabel.text
                    Accessible.onPressAction: banner.updates.dismissBanner()
                    activeFocusOnTab: true
                    Keys.onReturnPressed: banner.updates.dismissBanner()
                    Keys.onEnterPressed: banner.updates.dismissBanner()
                    Keys.onSpacePressed: banner.updates.dismissBanner()
                    FocusRing { cornerRadius: 6 }
                    Text {
                        id: laterLabel
                        x: 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Later"
                        font.family: Theme.fontSans
                        font.pixelSize: 13
                        font.weight: Font.Medium
                        color: Theme.subtle
                        wrapMode: Text.NoWrap
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: banner.updates.dismissBanner()
                    }
                }
            }
        }
    }
    // Fades in each time it appears.
    onVisibleChanged: if (visible) fadeIn.restart()
    Component.onCompleted: if (visible) fadeIn.restart()
    NumberAnimation { id: fadeIn; target: banner; property: "opacity"; from: 0; to: 1; duration: Theme.fadeBgMs; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }
}
