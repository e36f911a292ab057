#pragma once
// The six built-in AI styles. The list is built anew on every call, with the names looked
// up through L at that moment, so a change of interface language shows in the next list.
// Main thread.
#include "kit/AIStyle.h"

#include <string_view>
#include <vector>

namespace zeduv::AIStylesBuiltIn {

inline constexpr std::string_view noneID = "builtin.none";
inline constexpr std::string_view polishID = "builtin.polish";
inline constexpr std::string_view emailID = "builtin.email";
inline constexpr std::string_view bulletsID = "builtin.bullets";
inline constexpr std::string_view commitID = "builtin.commit";
inline constexpr std::string_view shorterID = "builtin.shorter";

// none, polish, email, bullets, commit, shorter; every one built in.
std::vector<kit::AIStyle> makeAll();
// The style "builtin.none" (no rewrite).
kit::AIStyle none();

// The prompts of the built-in styles.
std::string_view polishPrompt();
std::string_view emailPrompt();
std::string_view bulletsPrompt();
std::string_view commitPrompt();
std::string_view shorterPrompt();

}  // namespace zeduv::AIStylesBuiltIn
