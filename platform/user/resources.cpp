// The resources each program binds to its instance, found by name without regard to case.
#include <cctype>
#include <string>
#include <unordered_map>

#include "platform/user/manager.h"
#include "platform/user/state.h"

namespace plat::user {
namespace {

ResourceState& Resources() {
    return State().resources;
}

// An integer resource name matches a template named "#<number>".
std::string NameText(LPCSTR name) {
    // This test comes before the value is read as text, because an integer name is a small number
    // in a pointer's place and points at no string. The number 12 becomes "#12".
    if (IS_INTRESOURCE(name)) {
        return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    }
    return name;
}

// Takes the first entry that matches, so a later duplicate is not reached. The result points into
// the program's own array.
template <typename Entry> const Entry* FindIn(const Entry* entries, size_t count, LPCSTR name) {
    if (entries == nullptr || name == nullptr) {
        return nullptr;
    }
    // Built once, ahead of the loop, and only after the null check above, since NameText would
    // otherwise treat null as a name.
    const std::string wanted = NameText(name);
    for (size_t i = 0; i < count; ++i) {
        if (entries[i].name != nullptr && SameName(entries[i].name, wanted)) {
            return &entries[i];
        }
    }
    return nullptr;
}

// The result points into the map, so it goes stale when ResetWindowManager replaces the state.
const ResourceSet* SetOf(HINSTANCE instance) {
    auto it = Resources().bound.find(instance);
    return it == Resources().bound.end() ? nullptr : &it->second;
}

} // namespace

bool SameName(std::string_view a, std::string_view b) {
    // Equal lengths keep b[i] in range below.
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // toupper is undefined for negative values, which a plain char above 127 may have; hence
        // the casts.
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

const DlgTemplate* FindDialogTemplate(HINSTANCE instance, LPCSTR name) {
    const ResourceSet* set = SetOf(instance);
    return set == nullptr ? nullptr : FindIn(set->dialogs, set->dialogCount, name);
}

const MenuTemplate* FindMenuTemplate(HINSTANCE instance, LPCSTR name) {
    const ResourceSet* set = SetOf(instance);
    return set == nullptr ? nullptr : FindIn(set->menus, set->menuCount, name);
}

const AccelTemplate* FindAccelTemplate(HINSTANCE instance, LPCSTR name) {
    const ResourceSet* set = SetOf(instance);
    return set == nullptr ? nullptr : FindIn(set->accelerators, set->acceleratorCount, name);
}

const IconTemplate* FindIconTemplate(HINSTANCE instance, LPCSTR name) {
    const ResourceSet* set = SetOf(instance);
    return set == nullptr ? nullptr : FindIn(set->icons, set->iconCount, name);
}

} // namespace plat::user

namespace plat {

// Copies only the pointers and counts, so the program's arrays must outlive the binding. A second
// call for the same instance replaces the first set, and a reset of the window manager drops it.
void BindResources(HINSTANCE hInstance, const ResourceSet& resources) {
    user::Resources().bound[hInstance] = resources;
}

} // namespace plat
