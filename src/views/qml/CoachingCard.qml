import QtQuick
import Trellan

// A selectable coaching style: a radio circle, the name and what it does.
Item {
    id: card
    required property string name
    required property string desc
    property bool selected: false
    // The list holds the keyboard's focus: the chosen card wears the ring.
    property bool focusShown: false
    signal clicked()
    implicitHeight: texts.implicitHeight + 28
    Accessible.role: Accessible.RadioButton
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: selected
    Accessible.onPressAction: card.clicked()

    // The selected card's 3 px outer glow.
    Rectangle {
        visible: card.selected
        anchors.fill: parent
        anchors.margins: -3
        radius: 17
        color: Qt.rgba(193 / 255, 95 / 255, 60 / 255, 0.10)
    }
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Theme.white
        border.width: 1.5
        border.color: card.selected ? Theme.orange : Theme.border
    }
    Rectangle {
        id: radio
        x: 15
        anchors.verticalCenter: parent.verticalCenter
        width: 20
        height: 20
        radius: 10
        color: "transparent"
        border.width: 2
        border.color: card.selected ? Theme.orange : "#CFC9BF"
        Rectangle {
            visible: card.selected
            anchors.centerIn: parent
            width: 10
            height: 10
            radius: 5
            color: Theme.orange
        }
    }
    Column {
        id: texts
        x: radio.x + radio.width + 12
        anchors.verticalCenter: parent.verticalCenter
        width: card.width - x - 15
        spacing: 2
        Text {
            text: card.name
            font.family: Theme.fontSans
            font.pixelSize: 15
            font.weight: Theme.semiBold
            color: Theme.pageInk
        }
        Text {
            width: parent.width
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.lineHeight(font.pixelSize, 1.4)
            text: card.desc
            // No lone word on a last line where a narrower measure avoids it.
            rightPadding: width - ThemeFonts.balancedWidth(text, font, width)
            font.family: Theme.fontSans
            font.pixelSize: 13
            color: Theme.muted
        }
    }
    FocusRing { shown: card.focusShown && card.selected; cornerRadius: 14 }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.clicked()
    }
}
