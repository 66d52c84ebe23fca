/*
 * Runs file system calls that may never return on threads of their own, so that the asking thread
 * can stop waiting for them. Caller and errand share one ErrandState: startErrand starts the
 * thread, waitForErrand watches its progress, and giveUpErrand settles under the state's lock
 * which of the two came first. On the errand's side a call stands between mayAsk or mayAskMount
 * and answered, and results reach the caller through deliver. A mount whose call was given up is
 * marked silent for the whole process, and later errands are refused there until such a call
 * returns.
 */
#include "platform/files/Errands.h"

#include "platform/files/MountTable.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace quillbeck::platform {

// The mutex guards done, asking and probe. The two atomics can be read without it, but givenUp is
// set only while it is held, so a check made under the lock stays true until the lock is released.
struct ErrandState {
    std::mutex mutex;
    std::condition_variable doneNow;
    bool done = false;
    std::atomic<bool> givenUp{false};
    std::atomic<std::uint64_t> progress{0};
    std::string asking;  // the mount of the call under way; empty between calls
    bool probe = false;  // given up while asking: its return says the mount answers again
};

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting thread looks up from its wait to do what it does meanwhile.
constexpr std::chrono::milliseconds kWaitTurn{10};
// As the system follows links in a path: at most this many.
constexpr int kMostLinksWalked = 40;

struct ThreadWaiting {
    bool asErrands = false;
    WhileWaiting whileWaiting;
    // True while whileWaiting runs, so that a wait started from inside it does not call it again.
    bool waiting = false;
};

ThreadWaiting& thisThread() {
    thread_local ThreadWaiting waiting;
    return waiting;
}

// The mounts known not to answer, each with the descriptors left to close on it.
class Silences {
public:
    bool holds(const std::string& mountPoint) {
        const std::lock_guard lock(mutex_);
        return silent_.find(mountPoint) != silent_.end();
    }

    void add(const std::string& mountPoint) {
        const std::lock_guard lock(mutex_);
        // A mount that is already marked keeps its list, so a second errand given up there loses
        // none of the descriptors left to close.
        silent_.try_emplace(mountPoint);
    }

    void lift(const std::string& mountPoint) {
        std::vector<int> leftOpen;
        {
            const std::lock_guard lock(mutex_);
            const auto found = silent_.find(mountPoint);
            if (found == silent_.end()) {
                return;
            }
            // The descriptors are taken out under the lock and closed after it, since a close may
            // itself wait on the file system and would hold up every thread that asks about a
            // mount.
            leftOpen = std::move(found->second);
            silent_.erase(found);
        }
        for (const int descriptor : leftOpen) {
            ::close(descriptor);
        }
    }

    // True means the descriptor now belongs to the list and lift will close it; on false it stays
    // the caller's. Lookup and insertion share one lock, so that lift cannot come between them and
    // leave the descriptor open.
    bool closeLater(const std::string& mountPoint, int descriptor) {
        const std::lock_guard lock(mutex_);
        const auto found = silent_.find(mountPoint);
        if (found == silent_.end()) {
            return false;
        }
        found->second.push_back(descriptor);
        return true;
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::vector<int>> silent_;
};

Silences& silences() {
    static Silences known;
    return known;
}

// Empty components are dropped: "/a//b/" gives "a" and "b".
std::deque<std::string> componentsOf(const std::string& path) {
    std::deque<std::string> components;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) {
            components.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return components;
}

std::string walkStart() {
    std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    return path ? std::string(path.get()) : std::string("/");
}

std::optional<std::string> linkTarget(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
    // readlink cuts a long target short without saying so, so a result that fills the whole buffer
    // counts as unreadable.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) {
        return std::nullopt;
    }
    target.resize(static_cast<std::size_t>(length));
    return target;
}

// A count and not a flag, so that ScopedNoErrandThreads objects may overlap: threads start again
// when the last one has gone.
std::atomic<int>& threadRefusals() {
    static std::atomic<int> refusals{0};
    return refusals;
}

void finish(ErrandState& state) {
    const std::lock_guard lock(state.mutex);
    state.done = true;
    state.doneNow.notify_all();
}

}  // namespace

void waitForFilesAsErrands(WhileWaiting whileWaiting) {
    thisThread().asErrands = true;
    thisThread().whileWaiting = std::move(whileWaiting);
}

bool waitsForFilesAsErrands() {
    return thisThread().asErrands;
}

Errand::Errand(std::shared_ptr<ErrandState> state) : state_(std::move(state)) {}

// The walk ends with no call marked as under way, so the mount is marked once more for the
// caller's own call. After true, the caller makes that call, saves errno, and then calls answered,
// which may close descriptors and change errno.
bool Errand::mayAsk(const std::string& path, const std::string& folder) {
    const std::optional<std::string> mount = mountReached(path, folder);
    if (!mount) {
        return false;
    }
    mountAsked_ = *mount;
    return mayAskMount(*mount);
}

bool Errand::mayAskMount(const std::string& mountPoint) {
    if (givenUp() || silences().holds(mountPoint)) {
        return false;
    }
    const std::lock_guard lock(state_->mutex);
    state_->asking = mountPoint;
    return true;
}

void Errand::answered() {
    std::string answering;
    {
        const std::lock_guard lock(state_->mutex);
        if (state_->probe) {
            answering = state_->asking;
            state_->probe = false;
        }
        state_->asking.clear();
    }
    // Lifted once the state's lock is released, because lifting may close descriptors and so wait.
    if (!answering.empty()) {
        silences().lift(answering);
    }
    progressed();
}

void Errand::progressed() {
    state_->progress.fetch_add(1, std::memory_order_relaxed);
}

bool Errand::givenUp() const {
    return state_->givenUp.load(std::memory_order_acquire);
}

// Runs keep under the lock that giveUpErrand takes, so once an errand is given up the caller has
// the shared data to itself. The mutex is not recursive: keep must not call mayAsk, answered or
// deliver.
bool Errand::deliver(const std::function<void()>& keep) {
    const std::lock_guard lock(state_->mutex);
    if (state_->givenUp.load(std::memory_order_relaxed)) {
        return false;
    }
    keep();
    return true;
}

// The walk the system makes along the path, each step looked at before the system is asked to
// make it: a link into a share takes the call there, so the mount it waits on is the share's.
// The walk so far never holds a link, so its text says which mount it has reached.
std::optional<std::string> Errand::mountReached(const std::string& path, const std::string& folder) {
    std::deque<std::string> rest = componentsOf(path);
    std::string at;  // "" for "/"
    if (!path.starts_with('/')) {
        // A given folder is not walked itself, so it must already be free of links.
        at = folder.empty() ? walkStart() : folder;
        if (at == "/") {
            at.clear();
        }
    }
    int linksFollowed = 0;
    while (!rest.empty()) {
        std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            // "/a/b" becomes "/a", "/a" becomes "", and the root's parent stays the root.
            const std::size_t slash = at.rfind('/');
            at.resize(slash == std::string::npos ? 0 : slash);
            continue;
        }
        std::string next = at + "/" + name;
        const std::string mount = mountPointHolding(next);
        if (!mayAskMount(mount)) {
            return std::nullopt;
        }
        struct stat own = {};
        const bool seen = ::lstat(next.c_str(), &own) == 0;
        const std::optional<std::string> target =
            seen && S_ISLNK(own.st_mode) ? linkTarget(next) : std::nullopt;
        answered();
        if (!seen || (S_ISLNK(own.st_mode) && (!target || ++linksFollowed > kMostLinksWalked))) {
            placeReached_ = next;
            return mount;  // the call stops here too
        }
        if (!target) {
            at = std::move(next);
            continue;
        }
        // The target's components go before the rest. With "/a/b" a link to "../c", the path
        // "/a/b/x" leaves "..", "c", "x" to walk from "/a" and reaches "/c/x"; an absolute target
        // starts again from the root.
        std::deque<std::string> followed = componentsOf(*target);
        rest.insert(rest.begin(), followed.begin(), followed.end());
        if (target->starts_with('/')) {
            at.clear();
        }
    }
    placeReached_ = at.empty() ? std::string("/") : at;
    return mountPointHolding(placeReached_);
}

std::shared_ptr<ErrandState> newErrandState() {
    return std::make_shared<ErrandState>();
}

bool startErrand(const std::shared_ptr<ErrandState>& state, std::function<void(Errand&)> work) {
    if (threadRefusals().load() > 0) {
        return false;
    }
    try {
        // The detached thread may outlive its caller, so it holds the state itself, and work must
        // own whatever it uses. Only bad_alloc may leave work: any other exception would end the
        // process.
        std::thread([state, work = std::move(work)] {
            Errand errand(state);
            try {
                work(errand);
            } catch (const std::bad_alloc&) {
                // Nothing is delivered; the caller hears of it as running out of memory.
            }
            finish(*state);
        }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

WaitEnd waitForErrand(ErrandState& state, std::chrono::milliseconds stall, Clock::time_point deadline) {
    ThreadWaiting& waiting = thisThread();
    // What is done meanwhile may itself wait for an errand; it then only waits.
    const bool turnsAway = waiting.whileWaiting && !waiting.waiting;
    std::uint64_t seen = state.progress.load(std::memory_order_relaxed);
    Clock::time_point lastMove = Clock::now();
    std::unique_lock lock(state.mutex);
    for (;;) {
        if (state.doneNow.wait_for(lock, kWaitTurn, [&] { return state.done; })) {
            return WaitEnd::Done;
        }
        const Clock::time_point now = Clock::now();
        // Progress restarts the stall limit but not the deadline: with a stall of 5 s, an errand
        // that moves every 4 s is waited for until the deadline.
        if (const std::uint64_t progress = state.progress.load(std::memory_order_relaxed); progress != seen) {
            seen = progress;
            lastMove = now;
        }
        if (now >= deadline) {
            return WaitEnd::TooLong;
        }
        if (now - lastMove >= stall) {
            return WaitEnd::Stalled;
        }
        if (turnsAway) {
            // The errand needs this lock to deliver or finish, so it is free while whileWaiting
            // runs. An end reached meanwhile is seen by the next wait's check of done.
            lock.unlock();
            waiting.waiting = true;
            waiting.whileWaiting();
            waiting.waiting = false;
            lock.lock();
        }
    }
}

// The mount is marked in the same step as the errand is given up, so that the errand's return,
// which lifts the mark, cannot come between the two.
bool giveUpErrand(ErrandState& state) {
    const std::lock_guard lock(state.mutex);
    // The errand may end between the wait's running out and this lock; its results are then
    // complete and count as an answer.
    if (state.done) {
        return true;
    }
    state.givenUp.store(true, std::memory_order_release);
    // Between calls no mount is being waited on, so none is marked.
    if (!state.asking.empty()) {
        state.probe = true;
        silences().add(state.asking);
    }
    return false;
}

// Returning 0 says only that the errand ended, not that its call succeeded; that is for work to
// deliver.
int runErrand(std::function<void(Errand&)> work, WaitLimits limits) {
    const auto state = newErrandState();
    if (!startErrand(state, std::move(work))) {
        return EAGAIN;
    }
    const WaitEnd end = waitForErrand(*state, limits.stall, Clock::now() + limits.overall);
    if (end == WaitEnd::Done || giveUpErrand(*state)) {
        return 0;
    }
    return ETIMEDOUT;
}

ScopedNoErrandThreads::ScopedNoErrandThreads() {
    ++threadRefusals();
}

ScopedNoErrandThreads::~ScopedNoErrandThreads() {
    --threadRefusals();
}

bool closeOnceAnswering(const std::string& mountPoint, int descriptor) {
    return silences().closeLater(mountPoint, descriptor);
}

}  // namespace quillbeck::platform
