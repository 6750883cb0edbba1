import QtQuick
import Trellan

// A 46 x 28 pill switch; the knob slides right when on.
Item {
    id: toggle
    property bool checked: false
    property string name
    signal toggled(bool on)
    implicitWidth: 46
    implicitHeight: 28
    Accessible.role: Accessible.CheckBox
    Accessible.name: name
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.onToggleAction: toggle.toggled(!toggle.checked)
    Accessible.onPressAction: toggle.toggled(!toggle.checked)
    activeFocusOnTab: true
    Keys.onReturnPressed: toggle.toggled(!toggle.checked)
    Keys.onEnterPressed: toggle.toggled(!toggle.checked)
    Keys.onSpacePressed: toggle.toggled(!toggle.checked)
    FocusRing { cornerRadius: 14 }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: toggle.checked ? Theme.orange : "#D8D3C9"
        Behavior on color { ColorAnimation { duration: 180; easing.type: Easing.InOutQuad } }
    }
    BoxShadow {
        target: knob
        radius: 11
        shadow: ({ y: 1, blur: 3, spread: 0, color: Qt.rgba(0, 0, 0, 0.25) })
    }
    Rectangle {
        id: knob
        x: toggle.checked ? 21 : 3
        y: 3
        width: 22
        height: 22
        radius: 11
        color: Theme.white
        Behavior on x { NumberAnimation { duration: 180; easing.type: Easing.InOutQuad } }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: toggle.toggled(!toggle.checked)
    }
}
