/*
 * Turns a cloud address problem into the user's message: the setting's name and a localized
 * reason, inserted into one localized template.
 */
#include "Zeduv/Models/CloudAddressText.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Foundation/LText.h"
#include "kit/GroqWire.h"

namespace zeduv::CloudAddressText {

namespace {

std::string reasonKey(kit::CloudAddressProblem problem) {
    switch (problem) {
    case kit::CloudAddressProblem::malformed: return "cloud.address.malformed";
    case kit::CloudAddressProblem::plainHTTP: return "cloud.address.plainHTTP";
    case kit::CloudAddressProblem::userInfo: return "cloud.address.userInfo";
    case kit::CloudAddressProblem::path: return "cloud.address.path";
    }
    // Reached only for a value outside the enumerators; it reads as malformed.
    return "cloud.address.malformed";
}

}  // namespace

QString message(kit::CloudAddressProblem problem) {
    // The setting's name comes from GroqWire's constant, so the message names the key that is
    // actually read.
    return Lq("cloud.address.unusable", {std::string(kit::GroqWire::apiBaseSetting), L(reasonKey(problem))});
}

}  // namespace zeduv::CloudAddressText
