import QtQuick
import Trellan

// A dashboard card: a small upper-case title, an optional control on the right, the content.
// As tall as its row.
Item {
    id: card
    required property string title
    // On the right of the title: the card's range selector, when it has one.
    property alias headerControl: controlSlot.data
    default property alias content: body.data
    property real contentHeight: body.childrenRect.height
    implicitHeight: header.height + 18 + contentHeight + 40

    BoxShadow { target: face; shadow: Theme.shadowCard; radius: face.radius }
    Rectangle {
        id: face
        anchors.fill: parent
        radius: 20
        color: Theme.white
        border.color: Theme.border
        border.width: 1
    }
    Item {
        id: header
        x: 20
        y: 20
        width: card.width - 40
        height: Math.max(titleText.implicitHeight, controlSlot.height)
        Text {
            id: titleText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - controlSlot.width - 12)
            elide: Text.ElideRight
            text: card.title.toUpperCase()
            font.family: Theme.fontMono
            font.weight: Theme.semiBold
            font.pixelSize: 12
            font.letterSpacing: 12 * 0.08
            color: Theme.subtle
        }
        Item {
            id: controlSlot
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: childrenRect.width
            height: childrenRect.height
        }
    }
    Item {
        id: body
        x: 20
        y: header.y + header.height + 18
        width: card.width - 40
        height: card.height - y - 20
    }
}
