/*
 * Keeps at most one animation per key, in a map of guarded pointers. start replaces and deletes
 * any earlier animation under the key. When an animation finishes, its handler drops the entry and
 * deletes it later. animate and animateSpring build an animation, send each value to a callback
 * and hand it to start.
 */
#include "Zeduv/Interface/KeyedAnimations.h"

namespace zeduv {

KeyedAnimations::~KeyedAnimations() { removeAll(); }

QVariantAnimation* KeyedAnimations::start(const QString& key, QVariantAnimation* animation) {
    remove(key);
    if (!animation) return nullptr;
    running_[key] = animation;
    // The entry is erased only while it still holds this animation, so a newer one under the same
    // key stays.
    QObject::connect(animation, &QAbstractAnimation::finished, animation, [this, key, animation] {
        auto it = running_.find(key);
        if (it != running_.end() && it->second == animation) running_.erase(it);
        // The deletion is deferred because the animation is still emitting finished.
        animation->deleteLater();
    });
    animation->start();
    return animation;
}

QVariantAnimation* KeyedAnimations::animate(const QString& key, const QVariant& from, const QVariant& to, int durationMs,
                                            const QEasingCurve& curve, Apply apply) {
    auto* a = new QVariantAnimation();
    a->setStartValue(from);
    a->setEndValue(to);
    // A negative duration becomes 0.
    a->setDuration(std::max(0, durationMs));
    a->setEasingCurve(curve);
    if (apply) QObject::connect(a, &QVariantAnimation::valueChanged, a, [apply](const QVariant& v) { apply(v); });
    return start(key, a);
}

QVariantAnimation* KeyedAnimations::animateSpring(const QString& key, const QVariant& from, const QVariant& to,
                                                  const SpringCurve& spring, Apply apply) {
    auto* a = new SpringAnimation(spring);
    a->setStartValue(from);
    a->setEndValue(to);
    if (apply) QObject::connect(a, &QVariantAnimation::valueChanged, a, [apply](const QVariant& v) { apply(v); });
    return start(key, a);
}

QVariantAnimation* KeyedAnimations::animation(const QString& key) const {
    auto it = running_.find(key);
    return it == running_.end() ? nullptr : it->second.data();
}

QVariant KeyedAnimations::presentation(const QString& key, const QVariant& model) const {
    QVariantAnimation* a = animation(key);
    return a ? a->currentValue() : model;
}

void KeyedAnimations::remove(const QString& key) {
    auto it = running_.find(key);
    if (it == running_.end()) return;
    // The pointer is copied out before the erase, which destroys the map's copy; it is null when
    // the animation was already deleted elsewhere.
    QPointer<QVariantAnimation> a = it->second;
    running_.erase(it);
    if (a) {
        // The finished handler is cut off first, so nothing else deletes this animation after the
        // delete below.
        QObject::disconnect(a, &QAbstractAnimation::finished, nullptr, nullptr);
        a->stop();
        delete a.data();
    }
}

void KeyedAnimations::removeAll() {
    while (!running_.empty()) remove(running_.begin()->first);
}

QStringList KeyedAnimations::keys() const {
    QStringList k;
    for (const auto& [key, a] : running_)
        if (a) k << key;
    return k;
}

}  // namespace zeduv
