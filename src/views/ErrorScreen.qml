import QtQuick
import Trellan

// What went wrong, in two sentences, and what the user can do.
Rectangle {
    id: screen
    required property string title
    required property string detail
    property bool offerSettings: false
    signal tryAgain()
    signal openSettings()
    color: Theme.warm

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 80, 440)
        spacing: 22
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: screen.title + "\n" + screen.detail
            font.family: Theme.fontSans
            font.pixelSize: 16
            lineHeight: 1.4
            color: Theme.body
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            PrimaryButton {
                visible: screen.offerSettings
                primary: false
                text: "Open Settings"
                onClicked: screen.openSettings()
            }
            PrimaryButton { text: "Try again"; onClicked: screen.tryAgain() }
        }
    }
}
