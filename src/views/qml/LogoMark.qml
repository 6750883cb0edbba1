import QtQuick
import Trellan

// The product mark: a white stroke and bar on a dark rounded square.
Rectangle {
    id: mark
    property int size: 38
    readonly property int glyph: Math.round(size * 0.58)
    width: size
    height: size
    radius: Math.round(size * 0.29)
    color: Theme.ink

    MarkGlyph {
        x: (mark.size - mark.glyph) / 2
        y: (mark.size - mark.glyph) / 2
        scale: mark.glyph / 100
        transformOrigin: Item.TopLeft
    }
}
