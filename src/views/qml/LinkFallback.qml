import QtQuick
import Trellan

// Shown when a link found no program to open it: says so, and offers the address to select
// or copy.
Item {
    id: fallback
    required property SettingsModel settings
    visible: settings.linkFallbackLine !== ""
    implicitHeight: visible ? column.implicitHeight + 12 : 0

    Column {
        id: column
        width: parent.width
        spacing: 8
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            text: fallback.settings.linkFallbackLine
            font.family: Theme.fontSans
            font.pixelSize: 13
            color: Theme.orange
        }
        Row {
            spacing: 10
            Rectangle {
                width: address.implicitWidth + 20
                height: 32
                radius: 8
                color: Theme.white
                border.color: Theme.border
                border.width: 1
                TextEdit {
                    id: address
                    anchors.centerIn: parent
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    selectionColor: Theme.sand
                    selectedTextColor: Theme.pageInk
                    text: fallback.settings.linkFallbackAddress
                    font.family: Theme.fontSans
                    font.pixelSize: 13
                    color: Theme.pageInk
                    Accessible.role: Accessible.EditableText
                    Accessible.name: "Support address"
                }
            }
            SettingsButton {
                anchors.verticalCenter: parent.verticalCenter
                text: "Copy"
                onClicked: fallback.settings.copyLinkAddress()
            }
        }
    }
}
