// Window classes: registered by name, found without regard to case, dropped at ResetUser.
#include <memory>
#include <vector>

#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

ClassState& Classes() {
    return State().classes;
}

} // namespace

// Compares names one by one, in order of registration. The result points at the class's own
// allocation, so it stays valid while further classes are added, but not once the class is
// dropped.
WindowClass* FindClass(std::string_view name) {
    for (const auto& cls : Classes().classes) {
        if (SameName(cls->name, name)) {
            return cls.get();
        }
    }
    return nullptr;
}

// The view borrows the class's own string, so it must not outlive the class.
std::string_view ClassNameOf(const Window& w) {
    return w.cls != nullptr ? std::string_view(w.cls->name) : std::string_view();
}

HICON ClassIconOf(const Window& w) {
    return w.cls != nullptr ? w.cls->wc.hIcon : 0;
}

} // namespace plat::user

BOOL RegisterClass(const WNDCLASS* lpWndClass) {
    using plat::user::WindowClass;
    // An integer id in place of a name must be refused here, before the next test reads the name's
    // first character through it.
    if (lpWndClass == nullptr || lpWndClass->lpszClassName == nullptr ||
        IS_INTRESOURCE(lpWndClass->lpszClassName) || lpWndClass->lpfnWndProc == nullptr) {
        return FALSE;
    }
    // Names differing only in case count as duplicates: after "Edit", "EDIT" fails.
    if (lpWndClass->lpszClassName[0] == '\0' ||
        plat::user::FindClass(lpWndClass->lpszClassName) != nullptr) {
        return FALSE;
    }
    auto cls = std::make_unique<WindowClass>();
    cls->wc = *lpWndClass;
    cls->name = lpWndClass->lpszClassName;
    if (lpWndClass->lpszMenuName != nullptr) {
        // An integer id travels in the pointer itself: a pointer value of 5 gives menuId 5 and
        // leaves menuName unset.
        if (IS_INTRESOURCE(lpWndClass->lpszMenuName)) {
            cls->menuId = static_cast<WORD>(reinterpret_cast<uintptr_t>(lpWndClass->lpszMenuName));
        } else {
            cls->menuName = lpWndClass->lpszMenuName;
        }
    }
    cls->wc.lpszClassName = nullptr; // the copies above outlive the caller's texts
    cls->wc.lpszMenuName = nullptr;
    plat::user::Classes().classes.push_back(std::move(cls));
    return TRUE;
}
