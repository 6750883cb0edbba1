import QtQuick
import Trellan

// A white card on a page, with an optional small upper-case title.
Item {
    id: card
    property string title: ""
    default property alias content: body.data
    implicitHeight: face.height

    BoxShadow { target: face; shadow: Theme.shadowCard; radius: face.radius }
    Rectangle {
        id: face
        width: card.width
        height: column.implicitHeight + 36
        radius: 20
        color: Theme.white
        border.color: Theme.border
        border.width: 1
        Column {
            id: column
            x: 18
            y: 18
            width: parent.width - 36
            spacing: 14
            Text {
                visible: card.title !== ""
                text: card.title.toUpperCase()
                font.family: Theme.fontMono
                font.weight: Theme.semiBold
                font.pixelSize: 12
                font.letterSpacing: 12 * 0.06
                color: Theme.subtle
            }
            Column {
                id: body
                width: parent.width
                spacing: 0
            }
        }
    }
}
