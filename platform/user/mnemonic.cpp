// The mnemonic of a control's or menu item's text: the character after the first single '&'
// ("&&" shows one '&' and marks nothing), and the typed key that chooses it.
#include <cctype>

#include "platform/user/internal.h"

namespace plat::user {

char MnemonicOf(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '&') {
            continue;
        }
        if (c[1] == '&') {
            ++c; // a shown '&'
            continue;
        }
        if (c[1] == '\0') {
            return 0;
        }
        return MnemonicKey(c[1]);
    }
    return 0;
}

char MnemonicKey(char character) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
}

} // namespace plat::user
