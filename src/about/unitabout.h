#pragma once

#include "about/webpage.h"

#include <QDialog>
#include <QHash>

#include <functional>
#include <memory>
#include <string>

class QKeyEvent;
class QShowEvent;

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

    // Replaces the default-browser lookup (the PATH search), e.g. to try
    // other parameter templates. An empty function restores the default.
    void setBrowserLookup(std::function<BrowserLookup()> lookup) { browserLookup_ = std::move(lookup); }

public slots:
    void FormShow();
    void ImageQuarvelLogoClick();
    void LabelMadeByClick();
    void BitBtnCheckVersionClick();
    void BitBtnVisitClick();
    void ImageDonatePayPalClick();
    void ImageDonateFlattrClick();
    void LabelCompilerLinkClick();
    void LabelIdeLinkClick();
    void LabelUPXClick();
    void Label7ZIPClick();
    void LabelNSISClick();
    void LabelCrystalProjectIconsClick();
    void LabelNuvolaIconsClick();
    void LabelBetaTester1Click();
    void ScrollBoxAboutClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Handler = void (TFormAbout::*)();

    void setUpControls();
    void onClick(QWidget* widget, Handler handler);
    // A link's failure goes to the error box; the window stays open.
    void guarded(const std::function<void()>& body);
    void OpenWebPage(const std::string& address);

    const std::unique_ptr<Ui::TFormAbout> ui;
    Platform& platform_;
    UiServices& services_;
    std::function<BrowserLookup()> browserLookup_;
    QHash<QObject*, Handler> clickHandlers_;
    QObject* pressed_ = nullptr;
};

} // namespace tombolix
