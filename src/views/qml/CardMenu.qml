import QtQuick
import QtQuick.Controls.Basic
import Trellan

// The "Today" card's pop-up menu, drawn in the theme and kept inside the window.
Popup {
    id: menu
    required property Item opener
    signal calibration()
    padding: 6
    margins: 8
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onOpened: first.forceActiveFocus(Qt.TabFocusReason)
    // A keyboard user goes on from the button; after the pointer the keys go back to the
    // window, where Space pauses (the window takes them whenever a popup lets go).
    onClosed: if (FocusCue.keyboard && opener.visible) opener.forceActiveFocus(Qt.PopupFocusReason)

    background: PopupFace {}

    Column {
        Accessible.role: Accessible.PopupMenu
        Accessible.name: "More"
        MenuEntry {
            id: first
            text: "Calibration…"
            onTriggered: {
                menu.close()
                menu.calibration()
            }
        }
    }
}
