import QtQuick
import Trellan

// The cameras to choose from as a pick-one list in a white box: the webcams found, then the
// demo video. A pick switches the running program at once.
Rectangle {
    id: box
    required property CameraDataModel cameraData  // may be null: an empty list

    // The list's entries carry the model, so a delegate never reaches outside itself.
    readonly property var labels: cameraData ? cameraData.cameraLabels : []
    readonly property var choices: labels.map((label, i) => ({
        label: label, selected: i === box.cameraData.cameraIndex, owner: box.cameraData }))

    implicitHeight: list.implicitHeight
    radius: 12
    color: Theme.white
    border.color: Theme.border
    border.width: 1
    clip: true
    Accessible.role: Accessible.List
    Accessible.name: "Cameras"

    Column {
        id: list
        width: parent.width
        Repeater {
            model: box.choices
            delegate: ChoiceRow {
                required property var modelData
                required property int index
                width: parent ? parent.width : 0
                label: modelData.label
                selected: modelData.selected
                ruled: index > 0
                onPicked: modelData.owner.pickCamera(index)
            }
        }
    }
}
