#pragma once

#include <QSize>

class QWidget;

// Gives a top-level window one size, which the user cannot change, as setFixedSize() does.
//
// On Wayland the compositor decides the size of a maximised or full-screen window, and a window
// that does not take the size it is given loses its connection (and the program with it). Where
// Qt draws the frame (GNOME, weston) it has a maximise box that Qt 6.4 cannot leave out: there,
// while maximised or full screen, the window takes whatever size it is given, its controls
// where they are, and has its one size again once it is back in its normal state.
void setOneSize(QWidget *window, QSize size);
