// The DOS layer's state and its reset.
#include "platform/dos/state.h"

#include <pthread.h>

namespace plat::dos {
namespace detail {

DosState* currentState = nullptr;

namespace {

// A forked child keeps no watch and no descriptor of its parent's: what is shared with the
// parent would tell a change of the mount table to one poll only.
void AfterForkInChild() {
    DosState& child = State();
    child.mountKinds.mountTable.Reset();
    child.mountKinds.mountTableTried = false;
    child.mountKinds.lock.unlock();
    child.self = Self{};
}

// Owns the state of the moment from its first use on, so it outlives whatever uses the layer
// from main on. NOTE: State() still answers while the state goes at exit: the walk-ahead, which
// goes first, ends workers that may be reading it.
struct StateOwner {
    StateOwner() {
        currentState = new DosState;
        // The fork handlers reach the state of the moment, whatever resets came before.
        pthread_atfork([] { State().mountKinds.lock.lock(); },
                       [] { State().mountKinds.lock.unlock(); }, AfterForkInChild);
    }
    StateOwner(const StateOwner&) = delete;
    StateOwner& operator=(const StateOwner&) = delete;
    ~StateOwner() {
        delete currentState;
        currentState = nullptr;
    }
};

} // namespace

DosState& MakeState() {
    static StateOwner owner;
    return *currentState;
}

DosState::DosState() = default;
DosState::~DosState() = default;

} // namespace detail

void ResetDos() {
    EndReadAhead(); // no worker may read the old state while it goes
    detail::EndEverySearch(detail::State().searches);
    detail::DosState* old = detail::currentState;
    detail::currentState = new detail::DosState;
    delete old;
}

} // namespace plat::dos
