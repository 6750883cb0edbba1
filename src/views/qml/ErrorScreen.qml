import QtQuick
import Trellan

// What went wrong, in two sentences, and what the user can do.
Rectangle {
    id: screen
    required property string title
    required property string detail
    // The label of the button that opens the desktop's camera settings; empty for none.
    property string settingsButton: ""
    // The label of the one button of an error that cannot be tried again, which goes on
    // without what failed; empty for none.
    property string continueButton: ""
    // The cameras to choose from, for a camera that failed; none for other errors.
    property CameraDataModel cameraData: null
    property bool offersCameras: false
    readonly property bool showsCameras: offersCameras && cameraData !== null
    signal tryAgain()
    signal openSettings()
    signal continueAnyway()
    color: Theme.warm

    // Takes the clicks meant for the layers below.
    MouseArea { anchors.fill: parent }
    // The webcams are looked for again each time the choice shows.
    readonly property bool listingCameras: showsCameras && visible
    onListingCamerasChanged: if (listingCameras) cameraData.opened()

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 56, 320)
        spacing: 20
        LogoMark { anchors.horizontalCenter: parent.horizontalCenter; size: 56 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: screen.title + "\n" + screen.detail
            // No lone word on a last line where a narrower measure avoids it.
            readonly property real measure: ThemeFonts.balancedWidth(text, font, width)
            leftPadding: (width - measure) / 2
            rightPadding: (width - measure) / 2
            font.family: Theme.fontSans
            font.pixelSize: 15
            lineHeightMode: Text.FixedHeight
            lineHeight: Theme.lineHeight(font.pixelSize, 1.6)
            color: Theme.body
        }
        Column {
            visible: screen.showsCameras
            width: parent.width
            spacing: 8
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Or choose a camera:"
                font.family: Theme.fontSans
                font.pixelSize: 13
                color: Theme.muted
            }
            CameraChoices {
                width: parent.width
                cameraData: screen.cameraData
            }
        }
        PrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.continueButton !== ""
            text: screen.continueButton
            fontSize: 14
            onClicked: screen.continueAnyway()
        }
        PrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.settingsButton !== "" && screen.continueButton === ""
            text: screen.settingsButton
            fontSize: 14
            onClicked: screen.openSettings()
        }
        PrimaryButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.settingsButton === "" && screen.continueButton === ""
            text: "Try again"
            fontSize: 14
            onClicked: screen.tryAgain()
        }
        Text {
            id: plainRetry
            anchors.horizontalCenter: parent.horizontalCenter
            visible: screen.settingsButton !== "" && screen.continueButton === ""
            text: "Try again"
            font.family: Theme.fontSans
            font.pixelSize: 14
            font.weight: Theme.semiBold
            color: Theme.body
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: screen.tryAgain()
            activeFocusOnTab: true
            Keys.onReturnPressed: screen.tryAgain()
            Keys.onEnterPressed: screen.tryAgain()
            Keys.onSpacePressed: screen.tryAgain()
            FocusRing { gap: 6; cornerRadius: 4 }
            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                cursorShape: Qt.PointingHandCursor
                onClicked: screen.tryAgain()
            }
        }
    }
}
