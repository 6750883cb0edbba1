import QtQuick
import Trellan

// The posture issues flagged longest over the split chart's range.
PanelCard {
    id: card
    required property issuesView figures
    readonly property var items: figures.items  // issueView values
    title: "Top posture issue"
    contentHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 12
        Text {
            visible: card.items.length === 0
            width: parent.width
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.lineHeight(font.pixelSize, 1.6)
            text: card.figures.message
            // No lone word on a last line where a narrower measure avoids it.
            rightPadding: width - ThemeFonts.balancedWidth(text, font, width)
            font.family: Theme.fontSans
            font.pixelSize: 14
            color: Theme.subtle
        }
        Column {
            visible: card.items.length > 0
            width: parent.width
            spacing: 3
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: card.items.length > 0 ? card.items[0].label : ""
                font.family: Theme.fontSans
                font.pixelSize: 20
                font.weight: Theme.semiBold
                font.letterSpacing: -0.4
                color: Theme.ink
            }
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                text: card.figures.caption
                font.family: Theme.fontSans
                font.pixelSize: 13
                color: Theme.muted
            }
        }
        IssueLine {
            visible: card.items.length > 1
            width: parent.width
            label: card.items.length > 1 ? card.items[1].label : ""
            duration: card.items.length > 1 ? card.items[1].duration : ""
        }
        IssueLine {
            visible: card.items.length > 2
            width: parent.width
            label: card.items.length > 2 ? card.items[2].label : ""
            duration: card.items.length > 2 ? card.items[2].duration : ""
        }
    }
}
