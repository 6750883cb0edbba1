import QtQuick
import Trellan

// The small uppercase heading over a group of settings.
Text {
    font.family: Theme.fontSans
    font.pixelSize: 11
    font.weight: Theme.semiBold
    font.letterSpacing: 11 * 0.07
    font.capitalization: Font.AllUppercase
    color: Theme.subtle
}
