pragma Singleton
import QtQuick
// For the motion curves, which C++ defines.
import Trellan

// The one palette, type and motion of every screen.
QtObject {
    readonly property color orange: "#C15F3C"
    readonly property color orangePress: "#A94E2F"
    readonly property color ink: "#111111"
    // The settings and onboarding screens' ink.
    readonly property color pageInk: "#141310"
    // The warm near-black of the app icon (its SVG holds the same), the welcome mark and
    // the dark stages behind the camera picture and the slides.
    readonly property color markSquare: "#1C1815"
    readonly property color body: "#333333"
    readonly property color muted: "#666666"
    readonly property color subtle: "#999999"
    readonly property color white: "#FFFFFF"
    readonly property color warm: "#FBFAF8"
    readonly property color cream: "#F4EFE7"
    readonly property color sand: "#E9DFD2"
    readonly property color border: "#E8E5DF"
    readonly property color hairline: "#EFEDE8"
    readonly property color good: "#1F8A5B"
    readonly property color alert: "#D23B2C"
    readonly property color ringGood: "#7FA98C"
    readonly property color ringFair: "#C7A35C"
    readonly property color ringPoor: "#C25E5E"
    readonly property color ringTrack: "#EAE7E0"
    readonly property color goodTint: "#E7EEE4"
    // Ink over an unselected option under the pointer, and while it is pressed.
    readonly property color hoverTint: Qt.rgba(20 / 255, 19 / 255, 16 / 255, 0.05)
    readonly property color pressTint: Qt.rgba(20 / 255, 19 / 255, 16 / 255, 0.09)
    readonly property color poorTint: "#F3E1DD"

    // The system's own sans and mono families stand in for the platform stacks.
    readonly property string fontSans: "sans-serif"
    readonly property string fontMono: "monospace"
    readonly property string fontDisplay: "Righteous"
    readonly property string fontHand: "Caveat"
    // The design's weight 600 in the sans family: its regular where it has no semibold.
    readonly property int semiBold: ThemeFonts.semiBold

    // A stylesheet's line height multiplies the font size; Qt's proportional one multiplies
    // the font's own line spacing, which runs a fifth taller or more. Use with
    // lineHeightMode: Text.FixedHeight.
    function lineHeight(pixelSize: real, css: real): real {
        return pixelSize * css
    }

    // Stacking levels of the main window's layers.
    readonly property int levelPanel: 10
    readonly property int levelLoading: 50
    readonly property int levelPage: 100
    readonly property int levelVeil: 150
    readonly property int levelControls: 160
    readonly property int levelOnboarding: 200
    readonly property int levelMessage: 250
    readonly property int levelCalibration: 300
    readonly property int levelStoreError: 400

    // Soft shadows as CSS gives them: offset down, blur, spread (negative shrinks), colour.
    readonly property var shadowFloat: ({ y: 16, blur: 34, spread: -14, color: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.50) })
    readonly property var shadowCard: ({ y: 30, blur: 70, spread: -36, color: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.30) })
    readonly property var shadowHero: ({ y: 40, blur: 90, spread: -40, color: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.32) })
    readonly property var shadowSoft: ({ y: 8, blur: 20, spread: -12, color: Qt.rgba(20 / 255, 19 / 255, 16 / 255, 0.30) })
    readonly property var shadowNudge: ({ y: 16, blur: 34, spread: -12, color: Qt.rgba(0, 0, 0, 0.62) })

    readonly property color scrim: Qt.rgba(17 / 255, 17 / 255, 17 / 255, 0.55)

    readonly property int fadeBgMs: 300
    readonly property int fadeInMsgMs: 400
    readonly property int checkPopMs: 500
    readonly property int checkDrawMs: 450
    readonly property int checkDrawDelayMs: 120
    // The curves are defined once, in C++ (MotionCurves): the pop that overshoots a little,
    // and CSS "ease".
    readonly property var popCurve: MotionCurves.pop
    readonly property var easeCurve: MotionCurves.ease
}
