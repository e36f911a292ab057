#pragma once
// The drawn check box of the language rows: an accent square with a tick when checked,
// else an outline (accent while highlighted). The owner sets the look; the box takes no
// clicks. The same drawing serves the onboarding rows with their own colours.
#include "Zeduv/Interface/DynamicColor.h"

#include <QWidget>

namespace zeduv {

class LanguageCheckBox : public QWidget {
public:
    struct Colors {
        DynamicColor fill;    // checked fill and highlighted border
        DynamicColor ink;     // the tick
        DynamicColor border;  // the resting border
    };
    explicit LanguageCheckBox(QWidget* parent = nullptr);
    LanguageCheckBox(Colors colors, QWidget* parent);

    bool checked = false;
    bool highlighted = false;
    // The box's own opacity (a row's only language is drawn at half).
    double opacity = 1;
    const Colors& colors() const { return colors_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Colors colors_;
};

}  // namespace zeduv
