import QtQuick
import Trellan

// A soft shadow under a rounded box, from one of the theme's shadows. Placed as a sibling
// just below its target.
SoftShadow {
    id: glow
    required property Item target
    property var shadow: Theme.shadowFloat
    property real radius: 20
    readonly property real boxWidth: Math.max(0, target.width + 2 * shadow.spread)
    readonly property real boxHeight: Math.max(0, target.height + 2 * shadow.spread)

    x: target.x - shadow.spread - reach
    y: target.y - shadow.spread + shadow.y - reach
    width: boxWidth + 2 * reach
    height: boxHeight + 2 * reach
    visible: target.visible && boxWidth > 0 && boxHeight > 0
    opacity: target.opacity
    z: target.z - 0.5
    blur: shadow.blur
    boxRadius: Math.max(0, radius + shadow.spread)
    color: shadow.color
}
