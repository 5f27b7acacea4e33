#include "ui/colours.h"

#include "runtime/textcolour.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QMetaObject>
#include <QWidget>

#include <optional>

namespace tombolix {

namespace {

Rgb rgbOf(const QColor& colour)
{
    const QColor c = colour.toRgb();
    return {
        static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())};
}

QColor colourOf(Rgb rgb)
{
    return QColor(rgb.red, rgb.green, rgb.blue);
}

constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
// Each text role and the background role it is drawn on.
constexpr std::pair<QPalette::ColorRole, QPalette::ColorRole> kTextOn[] = {
    {QPalette::WindowText, QPalette::Window}, {QPalette::Text, QPalette::Base}};

// The text colours of one control, worked out again whenever its palette
// changes.
class ColourRule : public QObject {
public:
    explicit ColourRule(QWidget& widget)
        : QObject(&widget)
        , widget_(widget)
    {
        widget.installEventFilter(this);
    }

    static ColourRule& of(QWidget& widget)
    {
        for (QObject* child : widget.children())
            if (auto* rule = dynamic_cast<ColourRule*>(child))
                return *rule;
        return *new ColourRule(widget);
    }

    void setText(const QColor& colour)
    {
        text_ = colour;
        apply();
    }

    // Text without a colour of its own goes with the background.
    void apply()
    {
        if (applying_)
            return;
        // The desktop's scheme, as the window shows it: the rules only ever
        // colour the controls inside it.
        const QPalette& desktop = widget_.window()->palette();
        const bool dark = isDarkScheme(
            rgbOf(desktop.color(QPalette::WindowText)), rgbOf(desktop.color(QPalette::Window)));
        const QPalette from = inherited();
        const bool groupBox = qobject_cast<QGroupBox*>(&widget_) != nullptr;
        QPalette palette = widget_.palette();
        for (const auto group : kGroups) {
            for (const auto& [role, on] : kTextOn) {
                const Rgb background = rgbOf(palette.color(group, on));
                QColor colour;
                if (text_ && role == QPalette::Text && groupBox) {
                    // A group box draws its caption in Text on the window.
                    const Rgb window = rgbOf(palette.color(group, QPalette::Window));
                    colour = dark ? colourOf(readableColour(rgbOf(*text_), {background, window})) : *text_;
                } else if (text_) {
                    colour = dark ? colourOf(readableColour(rgbOf(*text_), background)) : *text_;
                } else {
                    colour = from.color(group, role);
                    if (dark && contrastRatio(rgbOf(colour), background) < kReadableContrast)
                        colour = colourOf(matchingTextColour(background));
                }
                palette.setColor(group, role, colour);
            }
        }
        if (palette == widget_.palette() && palette.resolveMask() == widget_.palette().resolveMask())
            return;
        applying_ = true;
        widget_.setPalette(palette);
        applying_ = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &widget_) {
            if (event->type() == QEvent::PaletteChange)
                apply();
            else if (event->type() == QEvent::ApplicationPaletteChange)
                // The widget takes the new palette after this event.
                QMetaObject::invokeMethod(
                    this, [this] { apply(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The colours the widget would have without this rule.
    QPalette inherited() const
    {
        const QWidget* parent = widget_.isWindow() ? nullptr : widget_.parentWidget();
        return parent != nullptr ? parent->palette() : QApplication::palette(&widget_);
    }

    QWidget& widget_;
    std::optional<QColor> text_;
    bool applying_ = false;
};

} // namespace

void setTextColour(QWidget* widget, const QColor& colour)
{
    ColourRule::of(*widget).setText(colour);
}

void setForcedBackground(QWidget* widget, const QColor& background, std::initializer_list<QPalette::ColorRole> roles)
{
    QPalette palette = widget->palette();
    for (const QPalette::ColorRole role : roles)
        palette.setColor(role, background);
    widget->setPalette(palette);
    ColourRule::of(*widget).apply();
}

double contrastRatio(const QColor& first, const QColor& second)
{
    return contrastRatio(rgbOf(first), rgbOf(second));
}

} // namespace tombolix
