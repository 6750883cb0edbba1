import QtQuick
import Trellan

// The white pill button with a border, for the quieter choice.
PrimaryButton {
    primary: false
}
