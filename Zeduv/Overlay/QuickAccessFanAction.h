#pragma once
// The capsule's five actions in button order, starting next to the orb's disc: the
// identifier of every capsule button and the first argument of the capsule's callbacks.
namespace zeduv {

enum class QuickAccessFanAction { style, settings, addWord, changeModel, language };

}  // namespace zeduv
