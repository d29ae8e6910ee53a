// DOS paths to host paths and back. Every component of a DOS path is a DOS name as the
// folder's listing shows it (aliases included), so a path that find first and find next
// handed out always leads back to the host entry it came from.
#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/dos/internal.h"

namespace plat::dos {
namespace detail {
namespace {

constexpr char kDriveColon = ':';
constexpr std::size_t kDriveTextLength = 2; // "C:"
constexpr std::size_t kRootDosLength = 3;   // "C:\"
constexpr std::string_view kCurrentFolder = ".";
constexpr std::string_view kParentFolder = "..";

bool HasDriveText(std::string_view dosPath) {
    return dosPath.size() >= kDriveTextLength && dosPath[1] == kDriveColon;
}

// Calls visit(component) for each non-empty component between separators; stops at the first
// visit that answers false, and then answers false itself.
template <typename Visit>
bool ForEachComponent(std::string_view path, char separatorA, char separatorB, Visit visit) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && path[end] != separatorA && path[end] != separatorB) {
            ++end;
        }
        if (end > start && !visit(path.substr(start, end - start))) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void AppendHostComponent(std::string& host, std::string_view name) {
    if (host.back() != '/') {
        host.push_back('/');
    }
    host.append(name);
}

// One resolving step: the folder reached so far, to be restored by "..".
struct Step {
    std::size_t hostLength;
    std::size_t dosLength;
};

bool EnterDosComponent(std::string_view component, Resolved& out, std::vector<Step>& steps) {
    if (component.size() > kMaxDosName) {
        return false;
    }
    std::array<char, kMaxDosName> upper{};
    std::transform(component.begin(), component.end(), upper.begin(), UpperAscii);
    const ListingPtr listing = ListFolder(out.host);
    const ListedEntry* entry =
        listing ? listing->FindDos(std::string_view(upper.data(), component.size())) : nullptr;
    if (entry == nullptr) {
        return false;
    }
    steps.push_back({out.host.size(), out.dosLength});
    AppendHostComponent(out.host, listing->HostName(*entry));
    out.dosLength += (out.depth == 0 ? 0 : 1) + component.size();
    ++out.depth;
    return true;
}

bool LeaveToParent(Resolved& out, std::vector<Step>& steps) {
    if (steps.empty()) {
        return false; // nothing lies above a drive's root
    }
    out.host.resize(steps.back().hostLength);
    out.dosLength = steps.back().dosLength;
    steps.pop_back();
    --out.depth;
    return true;
}

// The drive whose folder holds the host path, the longest such folder winning; 0 for none.
const Drive* DriveHolding(std::string_view host) {
    const Drive* best = nullptr;
    for (const Drive& d : DriveTable()) {
        if (!IsUsableRoot(d.root) || !host.starts_with(d.root)) {
            continue;
        }
        const bool atBoundary =
            d.root.size() == host.size() || d.root == "/" || host[d.root.size()] == '/';
        if (atBoundary && (best == nullptr || d.root.size() > best->root.size())) {
            best = &d;
        }
    }
    return best;
}

} // namespace

bool Resolve(std::string_view dosPath, Resolved& out) {
    out = Resolved{};
    out.letter = HasDriveText(dosPath) ? UpperAscii(dosPath[0]) : CurrentDriveLetter();
    if (HasDriveText(dosPath)) {
        dosPath.remove_prefix(kDriveTextLength);
    }
    if (out.letter < 'A' || out.letter > 'Z' || !DriveExists(out.letter)) {
        return false;
    }
    const std::string_view root = DriveRoot(out.letter);
    if (!IsUsableRoot(root)) {
        return false;
    }
    out.host.assign(root);
    out.dosLength = kRootDosLength;
    std::vector<Step> steps;
    return ForEachComponent(dosPath, '\\', '/', [&](std::string_view component) {
        if (component == kCurrentFolder) {
            return true;
        }
        if (component == kParentFolder) {
            return LeaveToParent(out, steps);
        }
        return EnterDosComponent(component, out, steps);
    });
}

std::string NormaliseHostPath(std::string_view path) {
    std::string out;
    std::vector<std::size_t> starts;
    ForEachComponent(path, '/', '/', [&](std::string_view component) {
        if (component == kParentFolder) {
            if (!starts.empty()) {
                out.resize(starts.back());
                starts.pop_back();
            }
        } else if (component != kCurrentFolder) {
            starts.push_back(out.size());
            out.push_back('/');
            out.append(component);
        }
        return true;
    });
    return out.empty() ? std::string("/") : out;
}

} // namespace detail

bool DosToHost(std::string_view dosPath, std::string& hostPath) {
    detail::Resolved resolved;
    if (!detail::Resolve(dosPath, resolved)) {
        return false;
    }
    hostPath = std::move(resolved.host);
    return true;
}

bool HostToDos(std::string_view hostPath, std::string& dosPath) {
    using namespace detail;
    if (hostPath.empty() || hostPath.front() != '/') {
        return false;
    }
    const std::string host = NormaliseHostPath(hostPath);
    const Drive* drive = DriveHolding(host);
    if (drive == nullptr) {
        return false;
    }
    std::string folder = drive->root;
    std::string dos{drive->letter, kDriveColon, '\\'};
    const std::string_view below = std::string_view(host).substr(drive->root.size());
    bool first = true;
    const bool named = ForEachComponent(below, '/', '/', [&](std::string_view component) {
        const ListingPtr listing = ListFolder(folder);
        const ListedEntry* entry = listing ? listing->FindHost(component) : nullptr;
        if (entry == nullptr || dos.size() > kMaxDosPath) {
            return false;
        }
        if (!first) {
            dos.push_back('\\');
        }
        first = false;
        dos.append(entry->dos.View());
        AppendHostComponent(folder, component);
        return true;
    });
    if (!named || dos.size() > kMaxDosPath) {
        return false;
    }
    dosPath = std::move(dos);
    return true;
}

} // namespace plat::dos
