/*
 * Holds the nudge window's text and its fixed and entering flags, emitting changed only when
 * something shown actually changes.
 */
#include "views/models/nudge_model.h"

#include "views/rules/main_screen_rules.h"

namespace trellan::views {

QRect NudgeModel::card() const {
    const CardRect card = nudgeCardRect();
    return {card.x, card.y, card.width, card.height};
}

void NudgeModel::setText(const QString& text) {
    // The same text still goes through when the card is fixed, so a repeated warning after a fix
    // clears the confirmation.
    if (text == m_text && !m_fixed) return;
    m_text = text;
    m_fixed = false;
    emit changed();
}

void NudgeModel::setEntering(bool entering) {
    if (entering == m_entering) return;
    m_entering = entering;
    emit changed();
}

void NudgeModel::setFixed() {
    if (m_fixed) return;
    m_fixed = true;
    emit changed();
}

}  // namespace trellan::views
