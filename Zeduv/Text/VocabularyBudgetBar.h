#pragma once
// The prompt-budget bar of the Vocabulary pane: a 6-high track with a fill of the used share
// (at least 0.5 %, so an empty vocabulary still shows a sliver), accent while comfortable and
// warning beyond three quarters.
#include "kit/VocabularyBudget.h"

#include <QWidget>

namespace zeduv {

class VocabularyBudgetBar : public QWidget {
public:
    static constexpr double minimumFraction = 0.005;

    VocabularyBudgetBar(double fraction, kit::VocabularyBudget::Zone zone, QWidget* parent = nullptr);

    double fraction() const { return fraction_; }
    kit::VocabularyBudget::Zone zone() const { return zone_; }
    // The fill's width and colour as drawn.
    double fillWidth() const;
    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fraction_;
    kit::VocabularyBudget::Zone zone_;
};

}  // namespace zeduv
