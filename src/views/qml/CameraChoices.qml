import QtQuick
import Trellan

// The cameras to choose from as a pick-one list in a white box: the webcams found, then the
// demo video. A pick switches the running program at once. One stop for Tab; the arrows walk
// the list and Space or Enter picks, so passing over a camera does not open it.
Rectangle {
    id: box
    required property CameraDataModel cameraData  // may be null: an empty list
    property int keyIndex: 0

    // The list's entries carry the model, so a delegate never reaches outside itself.
    readonly property var labels: cameraData ? cameraData.cameraLabels : []
    readonly property var choices: labels.map((label, i) => ({
        label: label, selected: i === box.cameraData.cameraIndex, owner: box.cameraData,
        keyed: i === box.keyIndex && box.activeFocus }))

    implicitHeight: list.implicitHeight
    radius: 12
    color: Theme.white
    border.color: Theme.border
    border.width: 1
    clip: true
    activeFocusOnTab: true
    Accessible.role: Accessible.List
    Accessible.name: "Camera"
    onActiveFocusChanged: if (activeFocus && cameraData) keyIndex = Math.max(0, cameraData.cameraIndex)
    Keys.onUpPressed: keyIndex = Math.max(0, keyIndex - 1)
    Keys.onDownPressed: keyIndex = Math.min(labels.length - 1, keyIndex + 1)
    Keys.onReturnPressed: if (cameraData) cameraData.pickCamera(keyIndex)
    Keys.onEnterPressed: if (cameraData) cameraData.pickCamera(keyIndex)
    Keys.onSpacePressed: if (cameraData) cameraData.pickCamera(keyIndex)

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
                keyed: modelData.keyed
                ruled: index > 0
                onPicked: modelData.owner.pickCamera(index)
            }
        }
    }
}
