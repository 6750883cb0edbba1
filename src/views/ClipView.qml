import QtQuick
import Trellan

// A slide's clip box (radius 16). The clips and their player come next; until then the box
// shows the mark on the dark ground the clips are cut against.
Rectangle {
    id: clip
    property string source
    property bool playing: false
    radius: 16
    color: "#1C1815"
    LogoMark {
        anchors.centerIn: parent
        size: 56
    }
}
