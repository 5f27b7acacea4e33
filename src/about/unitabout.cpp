#include "about/unitabout.h"

#include "ui_unitabout.h"

namespace tombolix {

TFormAbout::TFormAbout(Platform& platform, UiServices& services, QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::TFormAbout)
    , platform_(platform)
    , services_(services)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FormAbout"));
}

TFormAbout::~TFormAbout()
{
    delete ui;
}

} // namespace tombolix
