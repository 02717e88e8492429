/*
 * Paints a push button whose caption can leave the style's contents rect and use the button's face
 * instead. The setter stores the flag and schedules a repaint. The paint handler then either
 * defers to QPushButton or draws bevel, label and focus frame itself, in that order, with the
 * label's rect taken from faceArea.
 */
#include "caption_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

QRect CaptionButton::contentsArea() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QRect CaptionButton::faceArea() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this);
    // With a frame width of 2, an 80 by 24 button has a 76 by 20 face at (2, 2).
    return rect().adjusted(frame, frame, -frame, -frame);
}

void CaptionButton::setCaptionOnFace(bool onFace)
{
    if (m_onFace == onFace)
        return;
    m_onFace = onFace;
    update();
}

void CaptionButton::paintEvent(QPaintEvent *event)
{
    if (!m_onFace) {
        QPushButton::paintEvent(event);
        return;
    }
    // What the style draws for a push button, with the caption in the face.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // Only this copy gets the face rect; the focus rect below is still worked out from the
    // unchanged option.
    QStyleOptionButton caption = option;
    caption.rect = faceArea();
    painter.drawControl(QStyle::CE_PushButtonLabel, caption);
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
