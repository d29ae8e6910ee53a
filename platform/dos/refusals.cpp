// The observers of folders and files that the host refused to the DOS services, and of
// entries the services leave out.
#include <cerrno>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"
#include "platform/dos/state.h"

namespace plat::dos {
namespace {

RefusalObserver& TheObserver() {
    return detail::State().refusalObserver;
}

LeftOutObserver& TheLeftOutObserver() {
    return detail::State().leftOutObserver;
}

// Gone, no longer a folder, a link or an entry that is no regular file refused on purpose:
// the entry changed under the walk.
bool IsOrdinaryRace(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == EINVAL;
}

} // namespace

void ObserveRefusals(RefusalObserver observer) {
    TheObserver() = observer;
}

void ObserveLeftOut(LeftOutObserver observer) {
    TheLeftOutObserver() = observer;
}

namespace detail {

void ReportRefusal(Refused what, const std::string& hostPath, int error) {
    if (TheObserver() != nullptr && !IsOrdinaryRace(error)) {
        TheObserver()(what, hostPath.c_str(), error);
    }
}

bool LeftOutObserved() {
    return TheLeftOutObserver() != nullptr;
}

void ReportLeftOut(LeftOut why, const std::string& hostFolder) {
    if (TheLeftOutObserver() != nullptr) {
        TheLeftOutObserver()(why, hostFolder.c_str());
    }
}

} // namespace detail
} // namespace plat::dos
