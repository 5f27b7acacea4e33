#pragma once

#include <QDialog>

namespace Ui {
class TFormAbout;
}

namespace tombolix {

class Platform;
class UiServices;

// The About window: texts, credits and web links.
class TFormAbout : public QDialog {
    Q_OBJECT

public:
    TFormAbout(Platform& platform, UiServices& services, QWidget* parent = nullptr);
    ~TFormAbout() override;

private:
    Ui::TFormAbout* ui;
    Platform& platform_;
    UiServices& services_;
};

} // namespace tombolix
