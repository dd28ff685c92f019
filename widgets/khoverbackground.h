#pragma once

class QPainter;
class QRect;

// The look the title bar's painted areas (account, feedback) take under the pointer: a
// rounded wash of black over the bar, stronger while pressed.
namespace khoverbackground {
// state: 0 normal (nothing shows), 1 hover, 2 pressed. Leaves the painter antialiased
// and without a pen.
void paint(QPainter& painter, const QRect& rect, int state);
}
