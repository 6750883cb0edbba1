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
            width: texts.width
            wrapMode: Text.Wrap
            text: row.name
            font.family: Theme.fontSans
            font.pixelSize: 14
            color: Theme.pageInk
        }
        Row {
            visible: row.line !== ""
            width: texts.width
            spacing: 6
            LineIcon {
                id: lineIcon
                visible: row.lineGlyph !== ""
                width: 13
                height: 13
                // Level with the first line when the text wraps.
                y: (lineText.implicitHeight / Math.max(1, lineText.lineCount) - height) / 2
                glyph: row.lineGlyph
                color: row.lineColor
                strokeWidth: 2.2
            }
            Text {
                id: lineText
                width: parent.width - (lineIcon.visible ? lineIcon.width + parent.spacing : 0)
                wrapMode: Text.Wrap
                text: row.line
                rightPadding: Math.max(0, width - ThemeFonts.balancedWidth(text, font, width))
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
