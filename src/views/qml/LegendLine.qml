import QtQuick
import Trellan

// One line of the today card's legend: a dot, the word, the time and the share.
Item {
    id: line
    required property string word
    required property color dot
    required property string time
    required property int percent
    implicitHeight: Math.max(wordText.implicitHeight, 18)
    // Everything on one line with a little air before the share.
    implicitWidth: timeText.x + timeText.implicitWidth + 10 + percentText.implicitWidth
    Accessible.role: Accessible.StaticText
    Accessible.name: word + " " + time + ", " + percent + "%"

    Rectangle {
        id: dotMark
        anchors.verticalCenter: parent.verticalCenter
        width: 10
        height: 10
        radius: 5
        color: line.dot
    }
    Text {
        id: wordText
        x: dotMark.width + 8
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(38, implicitWidth)
        text: line.word
        font.family: Theme.fontSans
        font.pixelSize: 14
        font.weight: Font.Medium
        color: Theme.body
    }
    Text {
        id: timeText
        x: wordText.x + wordText.width + 8
        anchors.verticalCenter: parent.verticalCenter
        text: line.time
        font.family: Theme.fontSans
        font.pixelSize: 13
        color: Theme.muted
    }
    Text {
        id: percentText
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: line.percent + "%"
        font.family: Theme.fontMono
        font.pixelSize: 12
        color: Theme.subtle
    }
}
