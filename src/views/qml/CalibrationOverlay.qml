import QtQuick
import Trellan

// The calibration capture over the whole window: the tips and the popping count, then the
// result card.
Item {
    id: overlay
    required property MonitorModel monitor
    readonly property bool counting: monitor.calibrationPhase === MonitorModel.CountdownPhase
    onVisibleChanged: if (visible) fadeIn.restart()
    Component.onCompleted: if (visible) fadeIn.restart()
    NumberAnimation { id: fadeIn; target: overlay; property: "opacity"; from: 0; to: 1; duration: 250; easing.type: Easing.Bezier; easing.bezierCurve: Theme.easeCurve }

    // Dims what is under it; the main window blurs the camera picture itself, so the card and
    // buttons stay in view instead of a second, bare copy of the picture covering them.
    Rectangle { anchors.fill: parent; color: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.45) }
    MouseArea { anchors.fill: parent }

    Column {
        anchors.centerIn: parent
        spacing: 28
        visible: overlay.counting

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(330, overlay.width - 48)
            height: tipsCard.height
            BoxShadow { target: tipsCard; shadow: Theme.shadowCard; radius: tipsCard.radius }
            Rectangle {
                id: tipsCard
                width: parent.width
                height: tips.implicitHeight + 36
                radius: 20
                color: Theme.white
                border.color: Theme.border
                border.width: 1
                Column {
                    id: tips
                    x: 22
                    y: 18
                    width: parent.width - 44
                    spacing: 12
                    Repeater {
                        model: overlay.monitor.calibrationTips
                        delegate: Item {
                            id: tip
                            required property string modelData
                            width: parent.width
                            height: tipText.implicitHeight
                            Rectangle {
                                width: 7
                                height: 7
                                radius: 3.5
                                y: tipText.implicitHeight / 2 - 3.5
                                color: Theme.ringGood
                            }
                            Text {
                                id: tipText
                                x: 18
                                width: parent.width - 18
                                wrapMode: Text.WordWrap
                                text: tip.modelData
                                font.family: Theme.fontSans
                                font.pixelSize: 15
                                color: Theme.body
                            }
                        }
                    }
                }
            }
        }
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 140
            height: 108
            GlowLabel {
                id: countShadow
                anchors.centerIn: parent
                width: textWidth + 2 * margin
                height: textHeight + 2 * margin
                text: overlay.monitor.calibrationCount
                fontFamily: Theme.fontSans
                pixelSize: 108
                lineHeight: 1
                fontWeight: Theme.semiBold
                letterSpacing: -108 * 0.03
                color: "white"
                haloColor: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.65)
                haloOffsetY: 2
                haloBlur: 10
                glowColor: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.45)
                glowOffsetY: 8
                glowBlur: 32
                scale: 1.5
                opacity: 0
            }
            Connections {
                target: overlay.monitor
                function onCalibrationCountChanged() { countPop.restart() }
            }
            Component.onCompleted: countPop.restart()
            ParallelAnimation {
                id: countPop
                NumberAnimation { target: countShadow; property: "scale"; from: 1.5; to: 1; duration: 450; easing.type: Easing.Bezier; easing.bezierCurve: Theme.popCurve }
                NumberAnimation { target: countShadow; property: "opacity"; from: 0; to: 1; duration: 450; easing.type: Easing.Bezier; easing.bezierCurve: Theme.popCurve }
            }
        }
    }

    Item {
        id: result
        anchors.centerIn: parent
        width: Math.min(320, overlay.width - 48)
        height: resultCard.height
        visible: !overlay.counting
        onVisibleChanged: if (visible) resultPop.restart()
        Component.onCompleted: if (visible) resultPop.restart()
        BoxShadow { target: resultCard; shadow: Theme.shadowCard; radius: resultCard.radius }
        Rectangle {
            id: resultCard
            width: parent.width
            height: lines.implicitHeight + 48
            radius: 20
            color: Theme.white
            Column {
                id: lines
                x: 28
                y: 24
                width: parent.width - 56
                spacing: 8
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: overlay.monitor.resultHeadline
                    font.family: Theme.fontSans
                    font.pixelSize: 18
                    font.weight: Theme.semiBold
                    color: overlay.monitor.resultError ? Theme.alert : Theme.good
                }
                Text {
                    width: parent.width
                    visible: text !== ""
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                    text: overlay.monitor.resultDetail
                    font.family: Theme.fontSans
                    font.pixelSize: 13
                    color: Theme.muted
                }
            }
        }
        ParallelAnimation {
            id: resultPop
            NumberAnimation { target: result; property: "scale"; from: 0.88; to: 1; duration: 400; easing.type: Easing.Bezier; easing.bezierCurve: Theme.popCurve }
            NumberAnimation { target: result; property: "opacity"; from: 0; to: 1; duration: 400 }
        }
    }
}
