// The cards of the settings panes that no pane shows in the review's sample state: the
// Transcription pane's AI-style card (the states of a user with a key and without one) and
// the engine pane's cloud card (working, fallen back to the local model, key rejected).
#include "Zeduv/DesignReview/DesignQACanvas.h"
#include "Zeduv/DesignReview/DesignQACapture.h"
#include "Zeduv/DesignReview/DesignQARenderer.h"
#include "Zeduv/DesignReview/DesignQASamples.h"
#include "Zeduv/DesignReview/DesignQASession.h"
#include "Zeduv/Interface/Appearance.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Models/CloudEngineCardView.h"
#include "Zeduv/Rewriting/AIStylesService.h"
#include "Zeduv/Styles/StyleRowView.h"

#include <memory>

namespace zeduv::DesignQARenderer {

namespace {

constexpr double cardWidth = 540;
constexpr double gap = 20;
constexpr double inset = 20;

}  // namespace

void renderSettingsCards() {
    const std::optional<std::filesystem::path> folder = DesignQASession::current().stylesFolder();
    const struct {
        const char* label;
        Appearance::Choice choice;
    } appearances[] = {{"dark", Appearance::Choice::dark}, {"light", Appearance::Choice::light}};
    for (const auto& a : appearances) {
        const std::string fileName = std::string("settingscards-") + a.label + ".png";
        if (!folder) {
            DesignQASession::current().gallery().reportFailure(fileName, "no temporary folder for the sample styles");
            continue;
        }
        AIStylesService styles(*folder);
        auto canvas = std::make_unique<DesignQACanvas>(2 * cardWidth + 3 * inset, 620,
                                                       [](const QWidget* w) { return VLColor::surface1().resolve(w); });
        Appearance::setChoice(canvas.get(), a.choice);
        // Left column: the style card, with a key and without one (Qt's coordinates, y down).
        double y = inset;
        for (const kit::StyleRowState state : {kit::StyleRowState::enabled, kit::StyleRowState::noKey}) {
            auto* card = new StyleRowView(styles, nullptr, [] {}, canvas.get());
            card->render(state, false);
            const int h = card->heightForWidth(int(cardWidth)) > 0 ? card->heightForWidth(int(cardWidth)) : card->sizeHint().height();
            card->setGeometry(int(inset), int(y), int(cardWidth), h);
            card->show();
            y += h + gap;
        }
        // Right column: the cloud card in three states.
        y = inset;
        for (const kit::CloudCardState& state : {kit::CloudCardState::active(DesignQASamples::maskedKey),
                                                 kit::CloudCardState::degraded("Small"), kit::CloudCardState::keyRejected()}) {
            auto* card = new CloudEngineCardView(state, canvas.get());
            const int h = card->hasHeightForWidth() ? card->heightForWidth(int(cardWidth)) : card->sizeHint().height();
            card->setGeometry(int(2 * inset + cardWidth), int(y), int(cardWidth), h);
            card->show();
            y += h + gap;
        }
        DesignQACapture::capture(*canvas, fileName);
    }
}

}  // namespace zeduv::DesignQARenderer
