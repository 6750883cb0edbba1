#pragma once
// Whether the user is moving through the screens with the keyboard: focus rings show only
// then, so a mouse user never sees them. Navigation keys turn it on, a press of the pointer
// turns it off, wherever in the program they happen.

#include <QtQml/qqmlregistration.h>
#include <QObject>

namespace trellan::views {

class FocusCue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool keyboard READ keyboard NOTIFY keyboardChanged)

public:
    explicit FocusCue(QObject* parent = nullptr);
    bool keyboard() const { return m_keyboard; }

signals:
    void keyboardChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setKeyboard(bool on);
    bool m_keyboard = false;
};

}  // namespace trellan::views
