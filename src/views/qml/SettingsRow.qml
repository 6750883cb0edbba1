import QtQuick
import Trellan

// A setting's name and second line on the left, its control on the right.
Item {
    id: row
    required property string name
    property string line
    property color lineColor: Theme.muted
    property string lineGlyph  // a 13 px mark before the line, when given
    property bool ruled: true
    property real verticalPadding: 14
    default property alias control: controlSlot.data

    implicitHeight: Math.max(texts.implicitHeight, controlSlot.childrenRect.height)
                    + 2 * verticalPadding

    Rectangle {
        visible: row.ruled
        width: parent.width
        height: 1
        color: Theme.hairline
    }
    Column {
        id: texts
        anchors.left: parent.left
        anchors.right: controlSlot.left
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            text: row.name
            font.family: Theme.fontSans
            font.pixelSize: 14
            color: Theme.pageInk
        }
        Row {
            visible: row.line !== ""
            spacing: 6
            LineIcon {
                visible: row.lineGlyph !== ""
                width: 13
                height: 13
                anchors.verticalCenter: parent.verticalCenter
                glyph: row.lineGlyph
                color: row.lineColor
                strokeWidth: 2.2
            }
            Text {
                text: row.line
                font.family: Theme.fontSans
                font.pixelSize: 12
                color: row.lineColor
            }
        }
    }
    Item {
        id: controlSlot
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
