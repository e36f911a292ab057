#pragma once
// The one tooltip presenter of the process: shows a tooltip beside its owner after a hover
// delay, above or below as it fits on the owner's screen, fades it in, and hides it when
// the pointer leaves, the owner is clicked or leaves its window, the owner's window loses
// focus, or anything scrolls (a wheel anywhere in the application, or a scroll bar moving).
#include "Zeduv/Interface/KeyedAnimations.h"
#include "Zeduv/Interface/VLTooltipEdge.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zeduv {

class KitTimer;
class VLTooltipPanel;

class VLTooltipController : public QObject {
public:
    static VLTooltipController& shared();

    // Cancels any pending show; hides a tooltip of another owner at once; then, unless the
    // owner has no window, the title is empty or processIsRunning answers true, shows the
    // tooltip after `delaySeconds`.
    void scheduleShow(QWidget* owner, const QString& title, const QString& detail, VLTooltipEdge edge,
                      double delaySeconds);
    // Cancels a pending show and hides the tooltip of `ownerOrDescendantOf` or of any view
    // inside it. Hiding is immediate.
    void dismiss(QWidget* ownerOrDescendantOf);
    void cancelPending();

    // While it answers true, nothing is scheduled.
    std::function<bool()> processIsRunning;

    QWidget* owner() const { return owner_; }
    QWidget* pendingOwner() const { return pendingOwner_; }
    bool hasPending() const;
    VLTooltipPanel* panel() const { return panel_; }
    bool isShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    VLTooltipController();
    void present(QWidget* owner, const QString& title, const QString& detail, VLTooltipEdge edge, bool fade);
    void hideNow();
    void watchScrollBars();

    VLTooltipPanel* panel_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> pendingOwner_;
    std::shared_ptr<KitTimer> pendingWork_;
    KeyedAnimations animations_;
};

}  // namespace zeduv
