// The system's resources as one set, bound to the instance by the programs before WinMain.
#include "resources/resources.h"
#include "shell/tqwfind.h"

namespace {

const plat::DlgTemplate kDialogs[] = {dlgMainForm, dlgAboutBox, dlgInfoBox};
const plat::MenuTemplate kMenus[] = {menuMenuTag};
const plat::AccelTemplate kAccelerators[] = {accelMenuAccelerators};
const plat::IconTemplate kIcons[] = {iconMagnify, iconRUD};

template <typename T, size_t N> constexpr size_t nCountOf(const T (&)[N]) {
    return N;
}

const plat::ResourceSet kResources = {kDialogs,         nCountOf(kDialogs), kMenus,
                                      nCountOf(kMenus), kAccelerators,      nCountOf(kAccelerators),
                                      kIcons,           nCountOf(kIcons)};

} // namespace

const plat::ResourceSet& TqwfindResources() {
    return kResources;
}
