import QtQuick
import Trellan

// The links at the foot of each settings page.
Column {
    id: footer
    signal openLink(string which)
    spacing: 16

    Rectangle {
        width: footer.width
        height: 1
        color: Theme.hairline
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        FooterLink { text: "Privacy Policy"; onClicked: footer.openLink("privacy") }
        Text {
            text: " · "
            font.family: Theme.fontSans
            font.pixelSize: 13
            color: Theme.muted
        }
        FooterLink { text: "Terms of Service"; onClicked: footer.openLink("terms") }
    }
}
