#include "ui/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE may not stand inside a namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace tombolix {

void initResources()
{
    registerResources();
}

} // namespace tombolix
