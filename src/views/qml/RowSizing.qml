import QtQuick

// How two cards share a row: from their basis, growing by their growth, never narrower than
// their minimum; where both minimums do not fit, the second goes below the first.
QtObject {
    id: sizing
    required property real width
    property real gap: 16
    property var first: ({ grow: 1, basis: 280, min: 280 })
    property var second: ({ grow: 2, basis: 360, min: 340 })
    property real firstHeight: 0   // the cards' own heights
    property real secondHeight: 0

    readonly property bool wraps: first.min + second.min + gap > width
    readonly property real firstWidth: {
        if (wraps) return width
        const free = width - gap - first.basis - second.basis
        if (free >= 0) return first.basis + free * first.grow / (first.grow + second.grow)
        // Shrinking goes by basis, as far as the minimums allow.
        return Math.min(width - gap - second.min,
                        Math.max(first.min, first.basis + free * first.basis / (first.basis + second.basis)))
    }
    readonly property real secondWidth: wraps ? width : width - gap - firstWidth
    readonly property real secondX: wraps ? 0 : firstWidth + gap
    readonly property real secondY: wraps ? firstHeight + gap : 0
    // Side by side, both cards are as tall as the row.
    readonly property real rowHeight: Math.max(firstHeight, secondHeight)
    readonly property real height: wraps ? firstHeight + gap + secondHeight : rowHeight
}
