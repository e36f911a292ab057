/*
 * Builds the onboarding step that picks a local model: a title and subtitle, one selectable row
 * per entry of `kit::ModelInfo::all()`, and a rounded area below them. The area shows either a
 * download prompt or the progress of a download. Three fields drive everything:
 * `selectedModelName_`, `downloadingModel_` and `failure_`. Each user action or host report
 * changes them and then calls `updateArea`, which decides from them alone what the area shows.
 * Widget callbacks reach the controller only through a weak pointer to `self_`, so a click that
 * arrives after destruction does nothing.
 */
#include "Zeduv/Models/ModelStepVC.h"

#include "Zeduv/Foundation/LText.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/KitLabel.h"
#include "Zeduv/Interface/VLButton.h"
#include "Zeduv/Interface/VLColor.h"
#include "Zeduv/Interface/VLFont.h"
#include "Zeduv/Interface/VLProgressBar.h"
#include "Zeduv/Models/LocalModelService.h"
#include "Zeduv/Models/ModelCardState.h"
#include "Zeduv/Models/ModelOnboardRow.h"
#include "Zeduv/Interface/PlainText.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace zeduv {

namespace {

// The area under the rows: the prompt (hint and button) or the progress (title, percentage,
// bar), laid out by the step's numbers.
class ProgressArea : public QWidget {
public:
    // Set by `buildProgressArea` right after construction; `layoutContents` dereferences all five,
    // so none may stay null once layout runs.
    KitLabel* hint = nullptr;
    VLButton* button = nullptr;
    KitLabel* model = nullptr;
    KitLabel* percent = nullptr;
    VLProgressBar* bar = nullptr;

    // The area is always 52 high and takes whatever width its row gives it.
    explicit ProgressArea(QWidget* parent) : QWidget(parent) {
        setFixedHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // Only the rounded dark backdrop is painted here; the child labels, button and bar draw
    // themselves on top.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 13, 13);
        p.fillPath(shape, hexColor("#211d45"));
    }
    void resizeEvent(QResizeEvent*) override { layoutContents(); }

public:
    // Places both the prompt widgets and the progress widgets at once, and visibility decides
    // which are seen. For example, width 400 with a 120×32 button: the button goes at x 268, y 10,
    // and the hint is 244 wide. A percent label of 40 or less leaves the title 324 wide, and the
    // bar spans 372.
    void layoutContents() {
        const int w = width();
        const int h = height();
        const QSize bs = button->sizeHint();
        button->setGeometry(w - 12 - bs.width(), (h - bs.height()) / 2, bs.width(), bs.height());
        const int hintH = QFontMetrics(hint->font()).height();
        hint->setGeometry(14, (h - hintH) / 2, std::max(0, button->x() - 10 - 14), hintH);
        const int modelH = QFontMetrics(model->font()).height();
        const int percentW = std::max(40, percent->sizeHint().width());
        model->setGeometry(14, 11, std::max(0, w - 14 - percentW - 8 - 14), modelH);
        percent->setGeometry(w - 14 - percentW, 11, percentW, modelH);
        bar->setGeometry(14, 11 + modelH + 8, std::max(0, w - 28), 6);
    }
};

}  // namespace

// With no hardware given, the current machine is read. Its recommended model starts out selected,
// so `canContinue` is already true before any click. `self_` holds `this` only so callbacks can
// capture a weak pointer to it.
ModelStepVC::ModelStepVC(std::optional<ModelHardware> hardware)
    : hardware_(hardware ? *hardware : ModelHardware::current()),
      selectedModelName_(hardware_.recommended().name),
      self_(std::make_shared<ModelStepVC*>(this)) {}

// `self_` is dropped first so any row or button callback that still fires finds its weak pointer
// expired. `root_` is deleted here only while no parent owns it; once parented, Qt's parent
// deletes it.
ModelStepVC::~ModelStepVC() {
    self_.reset();
    if (root_ && !root_->parent()) delete root_;
}

void ModelStepVC::setTranscriptionService(std::shared_ptr<TranscriptionService> service) {
    // The transcription service is adapted through `LocalModelService::over`, so the rest of the
    // step only ever talks to a `LocalModelService`.
    service_ = LocalModelService::over(std::move(service));
}

void ModelStepVC::setLocalService(std::shared_ptr<LocalModelService> service) { service_ = std::move(service); }

// Without a service, nothing counts as downloaded.
bool ModelStepVC::isDownloaded(const std::string& name) const { return service_ && service_->isModelDownloaded(name); }

std::string ModelStepVC::displayName(const std::string& name) const {
    auto row = kit::ModelInfo::named(name);
    // Names with no catalogue entry are shown as they are.
    return row ? row->displayName : name;
}

QWidget* ModelStepVC::view() {
    // The view is built once, on first request; later calls return the same widget.
    if (!root_) buildView();
    return root_;
}

void ModelStepVC::buildView() {
    root_ = new QWidget;
    auto* column = new QVBoxLayout(root_);
    column->setContentsMargins(0, 18, 0, 8);
    column->setSpacing(0);

    auto* title = new KitLabel(Lq("onboarding.model.title"), root_);
    title->setFont(VLFont::display(26, 800));
    title->setColor(VLColor::textPrimary());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addSpacing(4);
    auto* subtitle = new KitLabel(Lq("onboarding.model.subtitle"), root_);
    subtitle->setFont(VLFont::system(12.5));
    subtitle->setColor(VLColor::textSecondary());
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle, 0, Qt::AlignHCenter);
    column->addSpacing(18);

    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(60, 0, 60, 0);
    stack->setSpacing(7);
    // The recommended row gets its badge from this name, independent of which row is selected now.
    const std::string recommended = hardware_.recommended().name;
    std::weak_ptr<ModelStepVC*> weak = self_;
    for (const auto& model : kit::ModelInfo::all()) {
        kit::ModelInfo shown = model;
        // The size shown comes from the service when one is set, otherwise from the catalogue
        // entry.
        if (service_) shown.size = service_->downloadSizeText(model.name);
        auto* row = new ModelOnboardRow(shown, isDownloaded(model.name), model.name == recommended, root_);
        const std::string name = model.name;
        // The name is captured by value, so each row selects its own model even after the loop
        // variable is gone.
        row->onClick = [weak, name] {
            if (auto self = weak.lock()) (*self)->selectModel(name);
        };
        stack->addWidget(row);
        rows_[model.name] = row;
    }
    column->addLayout(stack);
    column->addSpacing(10);

    buildProgressArea();
    auto* areaRow = new QHBoxLayout;
    areaRow->setContentsMargins(60, 0, 60, 0);
    areaRow->addWidget(area_);
    column->addLayout(areaRow);
    column->addStretch(1);

    // Both updates run once at the end so the preselected row is highlighted and the area matches
    // the initial state before the view is first shown.
    updateRowHighlights();
    updateArea();
}

void ModelStepVC::buildProgressArea() {
    auto* area = new ProgressArea(root_);
    // Each widget is stored both in the area, for layout, and in the controller, for state
    // updates.
    area->hint = downloadHintLabel_ = new KitLabel(QString(), area);
    downloadHintLabel_->setFont(VLFont::system(11.5, QFont::Medium));
    downloadHintLabel_->setColor(VLColor::textSecondary());
    downloadHintLabel_->setElideMode(Qt::ElideRight);

    area->button = downloadButton_ =
        new VLButton(Lq("onboarding.model.download"), VLButton::Style::comet, VLButton::Size::regular, area);
    downloadButton_->setArrow(VLButton::Arrow::trailing);
    std::weak_ptr<ModelStepVC*> weak = self_;
    // Same weak capture as the rows: a click after the controller is gone is ignored.
    downloadButton_->onClick = [weak] {
        if (auto self = weak.lock()) (*self)->startDownloadTapped();
    };

    area->model = progressModelLabel_ = new KitLabel(QString(), area);
    progressModelLabel_->setFont(VLFont::system(11, QFont::Medium));
    progressModelLabel_->setColor(VLColor::accentSoft());

    area->percent = progressLabel_ = new KitLabel(QString(), area);
    progressLabel_->setFont(VLFont::tabular(VLFont::system(11, QFont::Medium)));
    progressLabel_->setColor(VLColor::accentSoft());
    progressLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    area->bar = progressBar_ = new VLProgressBar(area);
    area_ = area;
}

void ModelStepVC::updateRowHighlights() {
    // With no selection, every row is drawn unselected.
    for (auto& [name, row] : rows_) row->setSelected(selectedModelName_ && name == *selectedModelName_);
}

// Derives the area from state alone. If a download is running, the progress is shown. If a model
// is selected but not on disk (or no service is set), the prompt is shown. If the selected model
// is already on disk and nothing is loading, the whole area is hidden.
void ModelStepVC::updateArea() {
    if (!area_) return;
    const bool downloading = downloadingModel_.has_value();
    const bool needsDownload = !selectedModelName_ || !service_ || !isDownloaded(*selectedModelName_);
    const bool prompt = needsDownload && !downloading && selectedModelName_.has_value();
    progressModelLabel_->setVisible(downloading);
    progressLabel_->setVisible(downloading);
    progressBar_->setVisible(downloading);
    downloadHintLabel_->setVisible(prompt);
    downloadButton_->setVisible(prompt);
    if (prompt) {
        // A failure message replaces the size hint until the next selection, tap or progress
        // report clears `failure_`. The tooltip carries the full text, since the label elides on
        // the right.
        if (failure_) {
            downloadHintLabel_->setText(*failure_);
            downloadHintLabel_->setColor(VLColor::destructive());
            PlainText::setToolTip(downloadHintLabel_, *failure_);
        } else if (auto row = kit::ModelInfo::named(*selectedModelName_)) {
            // For an unknown selected name, this branch is skipped and the hint keeps its previous
            // text.
            const std::string size = service_ ? service_->downloadSizeText(row->name) : row->size;
            downloadHintLabel_->setText(QString::fromStdString(row->displayName + " \u00b7 " + size));
            downloadHintLabel_->setColor(VLColor::textSecondary());
            downloadHintLabel_->setToolTip(QString());
        }
    }
    area_->setVisible(prompt || downloading);
    // Visibility changes do not resize the area, so the layout is rerun here to fit the current
    // percent text width.
    static_cast<ProgressArea*>(area_)->layoutContents();
}

void ModelStepVC::selectModel(const std::string& name) {
    // A new selection clears any earlier failure, so the prompt returns to the plain size hint.
    selectedModelName_ = name;
    failure_.reset();
    updateRowHighlights();
    updateArea();
    if (onModelSelected) onModelSelected(name);
    if (onCanContinueChanged) onCanContinueChanged();
}

void ModelStepVC::startDownloadTapped() {
    // Tapping does nothing with no selection, with the model already on disk, or while any
    // download runs.
    if (!selectedModelName_ || isDownloaded(*selectedModelName_) || downloadingModel_) return;
    const std::string name = *selectedModelName_;
    // State is set before the host is told, so the bar shows as indeterminate at once, even before
    // the first progress report.
    downloadingModel_ = name;
    failure_.reset();
    applyProgress(Lq("onboarding.model.downloading", {displayName(name)}), std::nullopt);
    updateArea();
    if (onStartDownload) onStartDownload(name);
}

void ModelStepVC::applyProgress(const QString& title, std::optional<double> progress) {
    // The host may report progress before the step was ever shown, so the widgets are built on
    // demand.
    if (!area_) view();
    progressModelLabel_->setText(title);
    if (!progress || !std::isfinite(*progress)) {
        // No measurable progress (or a value that is not a number): preparing.
        if (!progressBar_->isIndeterminate()) progressBar_->setIndeterminate(true);
        progressLabel_->setText(QString());
        return;
    }
    // The label shows `ModelCards::wholePercent` of the value followed by "%".
    progressBar_->setProgress(*progress, true);
    progressLabel_->setText(QString::number(ModelCards::wholePercent(*progress)) + "%");
}

void ModelStepVC::updateDownloadProgress(const std::string& modelName, std::optional<double> progress) {
    // The host's model name replaces `downloadingModel_` even when no tap started it, and any
    // shown failure is cleared.
    downloadingModel_ = modelName;
    failure_.reset();
    if (!progress || !std::isfinite(*progress)) applyProgress(Lq("onboarding.model.preparing"), std::nullopt);
    else
        applyProgress(Lq("onboarding.model.downloading", {displayName(modelName)}),
                      progress);
    updateArea();
}

void ModelStepVC::markModelReady(const std::string& name) {
    // Only the named row is marked. The download state clears only if that same model was the one
    // loading, so a ready report for another model leaves the progress showing.
    if (auto it = rows_.find(name); it != rows_.end()) it->second->setDownloaded(true);
    if (downloadingModel_ && *downloadingModel_ == name) downloadingModel_.reset();
    updateArea();
}

void ModelStepVC::downloadFailed(const std::string& name, const std::string& message) {
    // A failure reported for one model while another is loading is ignored; with nothing loading,
    // the message is still shown.
    if (downloadingModel_ && *downloadingModel_ != name) return;
    downloadingModel_.reset();
    failure_ = QString::fromStdString(message);
    updateArea();
}

void ModelStepVC::stepDidAppear() {
    // Each row's downloaded mark is re-read from the service whenever the step appears; catalogue
    // models without a row (view not built yet) are skipped.
    for (const auto& model : kit::ModelInfo::all())
        if (auto it = rows_.find(model.name); it != rows_.end()) it->second->setDownloaded(isDownloaded(model.name));
    updateArea();
}

}  // namespace zeduv
