import QtQuick
import QtQuick.Layouts
import Trellan

// One label per bucket, centred under its column of the plot (columns 8 px apart).
RowLayout {
    id: labels
    required property var texts
    spacing: 8
    Repeater {
        model: labels.texts
        delegate: Text {
            id: label
            required property string modelData
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: label.modelData
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: Theme.subtle
        }
    }
}
