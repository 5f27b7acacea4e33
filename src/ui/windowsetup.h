#pragma once

#include <functional>

class QString;
class QWidget;

namespace tombolix {

// How each window builds itself from its form, in one order: the compiled-in
// pictures registered, the form's widgets made (`makeForm`: the generated
// setupUi), the window named `name`, its own set-up of the controls
// (`setUpControls`), then Return and Enter made to press its buttons, which
// covers the buttons there by then.
void setUpWindow(QWidget* window, const QString& name, const std::function<void()>& makeForm,
    const std::function<void()>& setUpControls);

} // namespace tombolix
