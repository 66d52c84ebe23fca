#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// Calls on file systems that may never answer (a share whose server has gone away, a FUSE file
// system that hangs), made as errands: on a thread of their own, while the caller waits a bounded
// time and then goes on without them. A mount that keeps an errand waiting past the limit is
// known not to answer until that errand's call returns; meanwhile every errand that would ask it
// is answered at once, so that no more than one thread is ever left waiting on it. Nothing here
// knows what the calls are for.
namespace quillbeck::platform {

// How long one call may keep its caller waiting: a local file system answers at once, a share
// that is up within a fraction of this.
inline constexpr std::chrono::milliseconds kAnswerLimit{3000};

// What a thread does, in short turns, while it waits for an errand.
using WhileWaiting = std::function<void()>;

// From now on the calling thread's calls that open, read, look at or close a file are errands too
// (FileAccess.h), and `whileWaiting` runs while it waits for any errand (not again while it runs).
// The window's thread asks for this; the command-line programs, which have nothing else to do
// meanwhile, do not.
void waitForFilesAsErrands(WhileWaiting whileWaiting);
// Whether the calling thread has asked for that.
bool waitsForFilesAsErrands();

// How long a caller waits for an errand: at most `stall` without the errand going on (a call
// answered, an entry read), and at most `overall` in all.
struct WaitLimits {
    std::chrono::milliseconds stall = kAnswerLimit;
    std::chrono::milliseconds overall = kAnswerLimit;
};

// What a caller and its errand's thread share.
struct ErrandState;

// The errand's side: what its thread asks before each call that may wait, and tells its caller.
class Errand {
public:
    explicit Errand(std::shared_ptr<ErrandState> state);

    // Before a call that looks `path` up: follows the links in it one by one, each looked at on
    // the file system that holds it, and notes the mount the call then asks. False, and the call
    // is not to be made, when the walk reaches a mount known not to answer. A relative path is
    // taken from `folder`, a path without links (the current directory when none is given).
    bool mayAsk(const std::string& path, const std::string& folder = {});
    // The same for a call on a file already open on the mount at `mountPoint`.
    bool mayAskMount(const std::string& mountPoint);
    // The mount that the last mayAsk reached, and where its walk ended, links followed.
    const std::string& mountAsked() const { return mountAsked_; }
    const std::string& placeReached() const { return placeReached_; }
    // The call has returned: its mount answers.
    void answered();
    // The errand goes on (an entry read): a long errand is not given up for its length alone.
    void progressed();
    // Whether the caller has given the errand up: its thread should stop where it is.
    bool givenUp() const;
    // Runs `keep` unless the errand has been given up, in one step with any giving up, so that a
    // result is either kept or left, never both; false when it was left.
    bool deliver(const std::function<void()>& keep);

private:
    std::optional<std::string> mountReached(const std::string& path, const std::string& folder);

    std::shared_ptr<ErrandState> state_;
    std::string mountAsked_;
    std::string placeReached_;
};

std::shared_ptr<ErrandState> newErrandState();
// Starts `work` on a thread of its own; false when no thread can be made (EAGAIN).
bool startErrand(const std::shared_ptr<ErrandState>& state, std::function<void(Errand&)> work);

enum class WaitEnd { Done, Stalled, TooLong };
// Waits until the errand is done, has not gone on for `stall`, or `deadline` has come.
WaitEnd waitForErrand(ErrandState& state, std::chrono::milliseconds stall,
                      std::chrono::steady_clock::time_point deadline);
// Gives the errand up; the mount it is asking is known not to answer from now until its call
// returns. True when it was done meanwhile, and what it delivered is there after all.
bool giveUpErrand(ErrandState& state);

// Runs `work` as an errand and waits for it within the limits: 0 when it ran to its end,
// ETIMEDOUT when it was given up, EAGAIN when no thread could be made for it.
int runErrand(std::function<void(Errand&)> work, WaitLimits limits = {});

// What an errand gave back, or why it gave nothing: ETIMEDOUT (it did not answer in time, or
// would have asked a mount known not to answer), EAGAIN (no thread for it), ENOMEM (it ran out
// of memory).
template <typename Result>
struct Answer {
    std::optional<Result> result;
    int errorNumber = 0;
};

template <typename Result>
Answer<Result> askWithin(std::function<Result(Errand&)> work, WaitLimits limits = {}) {
    auto box = std::make_shared<std::optional<Result>>();
    const int failure = runErrand(
        [box, work = std::move(work)](Errand& errand) {
            Result result = work(errand);
            errand.deliver([&] { *box = std::move(result); });
        },
        limits);
    if (failure != 0) {
        return Answer<Result>{std::nullopt, failure};
    }
    return box->has_value() ? Answer<Result>{std::move(*box), 0} : Answer<Result>{std::nullopt, ENOMEM};
}

// One call that looks `path` up, made as an errand and waited for within the limits: what `call`
// gave, or `unasked` where the path leads to a mount known not to answer.
template <typename Result, typename Call>
Answer<Result> askAbout(const std::string& path, Result unasked, Call call, WaitLimits limits = {}) {
    return askWithin<Result>(
        [path, unasked = std::move(unasked), call = std::move(call)](Errand& errand) -> Result {
            if (!errand.mayAsk(path)) {
                return unasked;
            }
            Result result = call();
            errand.answered();
            return result;
        },
        limits);
}

// A seam for tests: while one lives, no thread can be made for an errand, as when the process
// may make no more (RLIMIT_NPROC, which root is not held to).
class ScopedNoErrandThreads {
public:
    ScopedNoErrandThreads();
    ~ScopedNoErrandThreads();
    ScopedNoErrandThreads(const ScopedNoErrandThreads&) = delete;
    ScopedNoErrandThreads& operator=(const ScopedNoErrandThreads&) = delete;
};

// A descriptor on a mount known not to answer, which closing could wait on (a network file
// system sends what it holds back first): closed once the mount answers again. False, and the
// descriptor is the caller's still, when the mount answers now.
bool closeOnceAnswering(const std::string& mountPoint, int descriptor);

}  // namespace quillbeck::platform
