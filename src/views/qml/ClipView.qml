import QtQuick
import Trellan

// A slide's clip box (radius 16): the packaged clip covering it, muted and looped, playing at
// once while the slide shows. The mark on the dark ground stands in until the first frame,
// and for good if the clip cannot play.
Item {
    id: clip
    property string source
    property bool playing: false
    readonly property int framesShown: player.framesShown

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.markSquare
        LogoMark {
            anchors.centerIn: parent
            size: 56
            visible: player.framesShown === 0
        }
    }
    ClipPlayer {
        id: player
        anchors.fill: parent
        source: clip.source
        playing: clip.playing
        cornerRadius: 16
    }
}
