#pragma once

#include <QPushButton>

// A push button that can draw its caption on its whole face, inside the bevel, where the
// style's margins leave too little room for it at a readable size.
class CaptionButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;

    // Where the style draws the caption: its contents rect, inside the margins.
    QRect contentsArea() const;
    // The face: the button inside its frame.
    QRect faceArea() const;
    void setCaptionOnFace(bool onFace);
    bool captionOnFace() const { return m_onFace; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_onFace = false;
};
