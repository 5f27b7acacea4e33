/*
 * Runs both callbacks before returning, so they may capture locals by reference; an exception from
 * either skips the steps after it.
 */
#include "ui/windowsetup.h"

#include "ui/enterkey.h"
#include "ui/resources.h"

#include <QString>
#include <QWidget>

namespace tombolix {

void setUpWindow(QWidget* window, const QString& name, const std::function<void()>& makeForm,
    const std::function<void()>& setUpControls)
{
    initResources();
    makeForm();
    window->setObjectName(name);
    setUpControls();
    pressButtonsOnEnter(window);
}

} // namespace tombolix
