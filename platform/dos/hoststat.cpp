// The host's stat of an entry together with the mount it lies on, in the one call the layer
// makes anyway, so that what is known of a mount needs no call of its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cerrno>

#include "platform/dos/internal.h"

// Older C libraries' headers lack the unique mount id (Linux 6.8); the host fills it only when
// it knows it, and tells so in the mask it gives back.
#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace plat::dos::detail {
namespace {

// FIXME: the mount ids asked of statx belong with the rest of what is learnt of mounts, in
// mounts.cpp.
std::atomic<MountIdsAsked> theMountIdsAsked{MountIdsAsked::Best};

unsigned int MaskFor(MountIdsAsked asked) {
    switch (asked) {
    case MountIdsAsked::Best:
        return STATX_BASIC_STATS | STATX_MNT_ID_UNIQUE; // a host without it gives the older id
    case MountIdsAsked::ReusableOnly:
        return STATX_BASIC_STATS | STATX_MNT_ID;
    case MountIdsAsked::None:
        break;
    }
    return STATX_BASIC_STATS;
}

MountId MountOf(const struct statx& sx, MountIdsAsked asked) {
    if (asked == MountIdsAsked::None) {
        return {};
    }
    if ((sx.stx_mask & STATX_MNT_ID_UNIQUE) != 0 && asked == MountIdsAsked::Best) {
        return {sx.stx_mnt_id, MountId::Kind::Unique};
    }
    if ((sx.stx_mask & STATX_MNT_ID) != 0) {
        return {sx.stx_mnt_id, MountId::Kind::Reusable};
    }
    return {};
}

timespec TimeOf(const struct statx_timestamp& t) {
    return {static_cast<time_t>(t.tv_sec), static_cast<long>(t.tv_nsec)};
}

// Every field the layer reads (and every other one stat fills but the reserved ones).
void CopyStat(const struct statx& sx, struct stat& st) {
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
    st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
    st.st_atim = TimeOf(sx.stx_atime);
    st.st_mtim = TimeOf(sx.stx_mtime);
    st.st_ctim = TimeOf(sx.stx_ctime);
}

bool Stat(int atFd, const char* name, int flags, HostStat& out) {
    const MountIdsAsked asked = theMountIdsAsked.load(std::memory_order_relaxed);
    struct statx sx; // NOLINT(cppcoreguidelines-pro-type-member-init): the host fills it whole
    if (statx(atFd, name, flags | AT_STATX_SYNC_AS_STAT, MaskFor(asked), &sx) == 0) {
        CopyStat(sx, out.st);
        out.mount = MountOf(sx, asked);
        return true;
    }
    if (errno != ENOSYS) {
        return false;
    }
    out.mount = {}; // a host without statx
    return fstatat(atFd, name, &out.st, flags) == 0;
}

} // namespace

bool StatOpen(int fd, HostStat& out) {
    return Stat(fd, "", AT_EMPTY_PATH, out);
}

bool StatIn(int folderFd, const char* name, int flags, HostStat& out) {
    return Stat(folderFd, name, flags, out);
}

void SetMountIdsAsked(MountIdsAsked asked) {
    theMountIdsAsked.store(asked, std::memory_order_relaxed);
}

} // namespace plat::dos::detail
