#pragma once
// A view's running animations, one per key: starting an animation under a key stops the one
// that ran under it. A view keeps its model value (where a property is going) in its own
// member and paints the presentation value (where it is now) that the animation applies.
#include "Zeduv/Interface/SpringCurve.h"

#include <QEasingCurve>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantAnimation>

#include <functional>
#include <map>

namespace zeduv {

class KeyedAnimations {
public:
    using Apply = std::function<void(const QVariant&)>;

    KeyedAnimations() = default;
    ~KeyedAnimations();
    KeyedAnimations(const KeyedAnimations&) = delete;
    KeyedAnimations& operator=(const KeyedAnimations&) = delete;

    // Takes the animation, stops (without a final value) and deletes the one under `key`,
    // and starts it. A finished animation leaves the table by itself.
    QVariantAnimation* start(const QString& key, QVariantAnimation* animation);
    // A timed animation from `from` to `to` whose every value goes to `apply`.
    QVariantAnimation* animate(const QString& key, const QVariant& from, const QVariant& to, int durationMs,
                               const QEasingCurve& curve, Apply apply);
    // A spring animation; its duration is the spring's settling time.
    QVariantAnimation* animateSpring(const QString& key, const QVariant& from, const QVariant& to,
                                     const SpringCurve& spring, Apply apply);

    // The running animation under `key`, or nullptr.
    QVariantAnimation* animation(const QString& key) const;
    bool isAnimating(const QString& key) const { return animation(key) != nullptr; }
    // Where the property is now: the running animation's value, else the model value.
    QVariant presentation(const QString& key, const QVariant& model) const;
    // Stops and deletes the animation under `key` (its value stays where it was).
    void remove(const QString& key);
    void removeAll();
    QStringList keys() const;

private:
    std::map<QString, QPointer<QVariantAnimation>> running_;
};

}  // namespace zeduv
