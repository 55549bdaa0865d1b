#pragma once
// A registration that ends when its handle goes: a command in the console (CommandHandle), a
// reader of the game's snapshots (sim::SnapshotSubscription), a log subscriber
// (Log::Subscription). The handle is move-only and ends its registration on destruction, on
// reset() and when another is assigned over it.
//
// It holds its owner weakly, because each of these owners may go first (a test's host before the
// handles it gave out, a game before a window's reader): then the handle does nothing and holds
// nothing. While it ends a registration it holds the owner alive, so an owner destroyed on
// another thread at that moment is not freed under it.
//
// The owner's class stays private to its .cpp: the handle needs only these functions, declared
// beside the alias in the owner's namespace (argument-dependent lookup finds them):
//   void unregister(Owner& owner, std::uint64_t id);          // reset(); for an id still there
//   bool isRegistered(const Owner& owner, std::uint64_t id);  // active(), only where it is used
// The thread a handle may be ended on is the owner's rule, stated at each alias.
#include <cstdint>
#include <memory>
#include <utility>

namespace tarvel::host {

template <typename Owner>
class Registration {
public:
    Registration() = default;
    // `id` 0 is no registration.
    Registration(std::weak_ptr<Owner> owner, std::uint64_t id)
        : owner_(std::move(owner)), id_(id) {}
    ~Registration() { reset(); }

    Registration(Registration&& other) noexcept
        : owner_(std::move(other.owner_)), id_(std::exchange(other.id_, 0)) {}
    Registration& operator=(Registration&& other) noexcept {
        if (this != &other) {
            reset();
            owner_ = std::move(other.owner_);
            id_ = std::exchange(other.id_, 0);
        }
        return *this;
    }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Ends the registration, if its owner is still there; the handle then holds nothing.
    void reset() {
        if (std::shared_ptr<Owner> owner = owner_.lock())
            unregister(*owner, id_);
        owner_.reset();
        id_ = 0;
    }

    // Whether the handle holds a registration whose owner is still there (not a default,
    // moved-from or reset handle, nor one whose owner went first).
    explicit operator bool() const { return id_ != 0 && !owner_.expired(); }

    // Whether the owner still has this registration: false too once the owner dropped it itself
    // (a command replaced by a later one of the same name).
    bool active() const {
        const std::shared_ptr<Owner> owner = owner_.lock();
        return owner && isRegistered(*owner, id_);
    }

private:
    std::weak_ptr<Owner> owner_;
    std::uint64_t id_ = 0;
};

}  // namespace tarvel::host
