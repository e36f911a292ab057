#include "Zeduv/Text/RefusalLook.h"

#include "Zeduv/Foundation/L.h"
#include "Zeduv/Interface/HexColor.h"
#include "Zeduv/Interface/VLColor.h"

namespace zeduv {

namespace {

RefusalLook message(const std::string& text, const DynamicColor& dot, QColor messageColor) {
    RefusalLook look;
    look.showsMessage = true;
    look.text = QString::fromStdString(text);
    look.dotColor = dot;
    look.messageColor = messageColor;
    look.addEnabled = false;
    return look;
}

}  // namespace

QColor RefusalLook::pinMessageColor() { return hexColor("#ffecb8"); }
QColor RefusalLook::destructiveMessageColor() { return hexColor("#ffc9d2"); }

RefusalLook RefusalLook::forRule(const std::optional<kit::ReplacementRules::Rejection>& rejection,
                                 const std::vector<kit::ReplacementRule>& rules) {
    using Kind = kit::ReplacementRules::Rejection::Kind;
    if (!rejection) return none();
    switch (rejection->kind) {
        case Kind::incomplete: {
            RefusalLook look;
            look.addEnabled = false;
            return look;
        }
        case Kind::identical: return message(L("replacements.error.identical"), VLColor::pin(), pinMessageColor());
        case Kind::tooLong: return message(L("replacements.error.tooLong"), VLColor::destructive(), destructiveMessageColor());
        case Kind::duplicate: {
            RefusalLook look = message(formatText(L("replacements.error.duplicate"), {rejection->existing.write}),
                                       VLColor::pin(), pinMessageColor());
            look.showsEditIt = true;
            for (std::size_t i = 0; i < rules.size(); ++i)
                if (rules[i] == rejection->existing) {
                    look.duplicateIndex = i;
                    break;
                }
            return look;
        }
    }
    return none();
}

RefusalLook RefusalLook::forWord(const kit::VocabularyBudget::Rejection& rejection) {
    using Kind = kit::VocabularyBudget::Rejection::Kind;
    switch (rejection.kind) {
        case Kind::duplicate: return message(L("vocabulary.error.duplicate"), VLColor::pin(), pinMessageColor());
        case Kind::tooLong: return message(L("vocabulary.error.tooLong"), VLColor::destructive(), destructiveMessageColor());
        case Kind::tooMany: return message(L("vocabulary.error.tooMany"), VLColor::destructive(), destructiveMessageColor());
        case Kind::overBudget:
            return message(L("vocabulary.error.overBudget"), VLColor::destructive(), destructiveMessageColor());
        case Kind::empty: return none();
    }
    return none();
}

RefusalLook RefusalLook::saveFailed(const char* key) {
    RefusalLook look = message(L(key), VLColor::destructive(), destructiveMessageColor());
    look.addEnabled = true;
    return look;
}

}  // namespace zeduv
