#pragma once

class QWidget;

namespace tombolix {

// Return and the keypad's Enter press a focused push button of `window`
// exactly as Space does: down on the press, clicked on the release. Buttons
// the window holds now are covered; none is made a default button.
void pressButtonsOnEnter(QWidget* window);

} // namespace tombolix
