// Pictures of the capsule for a person to look at: build/renders/overlay/capsule-*.png.
#include "CapsuleFixture.h"

#include "Zeduv/Overlay/CapsuleView.h"
#include "Zeduv/Overlay/QuickAccessFanWindow.h"
#include "support/RenderPng.h"

#include <QPainter>

using namespace zeduv;
using namespace capsuletest;
using Action = QuickAccessFanWindow::Action;

namespace {

// Shows a still picture of a capsule.
class StillHost : public QWidget {
public:
    // The host is half the image's pixel size, so each point of the widget gets two pixels of the
    // still image. The appearance is forced to dark.
    explicit StillHost(QImage image) : image_(std::move(image)) {
        setFixedSize(image_.size() / 2);
        Appearance::setChoice(this, Appearance::Choice::dark);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor("#2b2d33"));  // a desktop behind the capsule
        p.drawImage(QRectF(rect()), image_);
    }

private:
    QImage image_;
};

class CapsuleRenderTest : public CapsuleTest {
protected:
    // The capsule the panel would build, in no window.
    std::unique_ptr<CapsuleView> capsule() {
        // Items come from the fan's templates with empty actions. A secondary action is added only
        // where the template has one, so the buttons behave as the panel's would.
        std::vector<CapsuleView::Item> items;
        for (const auto& t : fan.templates()) {
            CapsuleView::Item item{t.action, t.glyph, t.label, [] {}, t.content, t.detail, nullptr};
            if (t.hasSecondary) item.secondaryAction = [] {};
            items.push_back(std::move(item));
        }
        return std::make_unique<CapsuleView>(std::move(items));
    }
    void render(const CapsuleView& view, const std::string& name) {
        // The host lives only for this call. Only the dark picture is checked, and only for being
        // non-null.
        StillHost host(view.stillImage());
        const auto png = testsupport::renderPng(host, "overlay", name);
        EXPECT_FALSE(png.dark.isNull()) << name;
    }
    // The fan uses the base fixture's languages, which are built before any member of this class.
    QuickAccessFanWindow fan{&languages};
};

TEST_F(CapsuleRenderTest, Pictures) {
    // The favourites and the selection are set before any capsule is built, so the templates read
    // them.
    languages.setFavorites({"en", "de"});
    languages.select("en");
    auto view = capsule();
    render(*view, "capsule-disk-left");

    view->layoutElements(CapsuleView::Orientation::diskRight);
    render(*view, "capsule-disk-right");
    view->layoutElements(CapsuleView::Orientation::diskLeft);

    // Each picture gets a fresh capsule, so collapse, tooltip, content and pin states never mix.
    auto collapsed = capsule();
    collapsed->enterCollapsedState();
    render(*collapsed, "capsule-collapsed");

    auto tooltip = capsule();
    tooltip->button(Action::addWord)->setPinned(false);
    tooltip->presentTooltip(tooltip->button(Action::addWord));
    // The 200 ms let the tooltip delay and fade finish before the picture is taken.
    driver.advance(200);
    render(*tooltip, "capsule-tooltip");

    auto code = capsule();
    code->button(Action::language)->setContent(CapsuleIconButton::Content::code("EN"));
    render(*code, "capsule-language-code");

    auto dot = capsule();
    CapsuleIconButton* language = dot->button(Action::language);
    language->setContent(CapsuleIconButton::Content::glyphOf(VLIcon::Name::capsuleLanguage));
    language->setShowsEmptyDot(true);
    render(*dot, "capsule-language-dot");

    auto pinned = capsule();
    pinned->button(Action::style)->setPinned(true);
    // The pinned fill is animated, and 200 ms let it reach full opacity.
    driver.advance(200);
    render(*pinned, "capsule-pinned");
}

}  // namespace
