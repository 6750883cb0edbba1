#include "views/models/nudge_model.h"

namespace trellan::views {

void NudgeModel::setText(const QString& text) {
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
