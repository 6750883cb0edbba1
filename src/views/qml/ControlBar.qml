import QtQuick
import Trellan

// Calibrate, settings and the pause toggle.
Row {
    id: bar
    required property MonitorModel monitor
    signal openSettings()
    spacing: 10

    IconButton {
        label: "Calibrate"
        glyphSize: 26
        glyph: "M4 8V6a2 2 0 0 1 2-2h2 M16 4h2a2 2 0 0 1 2 2v2 M20 16v2a2 2 0 0 1-2 2h-2 M8 20H6a2 2 0 0 1-2-2v-2 M9.5 10v1 M14.5 10v1 M9 14.5c1.6 1.6 4.4 1.6 6 0"
        onClicked: bar.monitor.calibrate()
    }
    IconButton {
        label: "Settings"
        glyphSize: 23
        strokeWidth: 1.7
        glyph: "M12 15a3 3 0 1 0 0-6a3 3 0 0 0 0 6z M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3a1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5a1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8a1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1a1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5a1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"
        onClicked: bar.openSettings()
    }
    IconButton {
        objectName: "pauseButton"
        label: bar.monitor.active ? "Pause monitoring" : "Resume monitoring"
        activeLook: !bar.monitor.active
        glyphSize: 22
        filled: true
        glyphColor: Theme.orange
        glyph: bar.monitor.active
               ? "M8.8 5.5h0a1.8 1.8 0 0 1 1.8 1.8v9.4a1.8 1.8 0 0 1-3.6 0V7.3a1.8 1.8 0 0 1 1.8-1.8z M15.2 5.5h0a1.8 1.8 0 0 1 1.8 1.8v9.4a1.8 1.8 0 0 1-3.6 0V7.3a1.8 1.8 0 0 1 1.8-1.8z"
               : "M8 5.5v13l11-6.5z"
        onClicked: bar.monitor.togglePause()
    }
}
