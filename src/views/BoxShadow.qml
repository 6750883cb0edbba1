import QtQuick
import Qt5Compat.GraphicalEffects
import Trellan

// A soft shadow under a rounded box, from one of the theme's shadows. Placed as a sibling
// just below its target.
RectangularGlow {
    id: glow
    required property Item target
    property var shadow: Theme.shadowFloat
    property real radius: 20

    x: target.x - shadow.spread
    y: target.y - shadow.spread + shadow.y
    width: Math.max(0, target.width + 2 * shadow.spread)
    height: Math.max(0, target.height + 2 * shadow.spread)
    visible: target.visible
    opacity: target.opacity
    z: target.z - 0.5
    glowRadius: shadow.blur / 2
    spread: 0
    color: shadow.color
    cornerRadius: Math.max(0, radius + shadow.spread) + glowRadius
}
