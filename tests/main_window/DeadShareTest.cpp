// The window with a share mounted that goes wrong. Each row of the table stalls one operation the
// window can reach on the share (or every one), or answers names without end, and types the share
// as a network share or as a drive that FUSE serves. For every row: the drives are listed without
// asking the share; the window comes up started beside the share, on it and on a file in it; a
// click on the share or on a file in it leaves the window answering, and twenty such clicks leave
// one thread at most waiting on the share and no memory behind; a local folder with links into the
// share still lists. What the window reports is what it reports for such a folder or file, with the
// English line beside it. The shares are mounted in a mount namespace of the test's own, so that
// nothing else on the machine meets them; they need root, and the tests are skipped elsewhere.
#include "Form1Fixture.h"
#include "main_window/StartPlace.h"
#include "platform/files/Directory.h"
#include "platform/files/InOutError.h"
#include "platform/files/SystemMounts.h"
#include "platform/forms/EventGuard.h"
#include "platform/text/Messages.h"
#include "support/EscapedExceptions.h"
#include "support/FlakyShare.h"
#include "support/IconFileBuilder.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

// A namespace of its own: test files are compiled together in batches.
namespace quillbeck::testing::dead_share {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long a step may take before the test gives up on it as hung; a guard against a test that
// never ends, not a bound on how fast anything is.
constexpr auto kHung = std::chrono::seconds(90);
// How soon after a click the window must have handled an event posted just before it. The goal
// is half a second; this is generous for a loaded machine, and still well below the three seconds
// that a window waiting with its thread on the share takes.
constexpr auto kAnswering = std::chrono::milliseconds(1500);
constexpr int kClicks = 20;
// What twenty clicks may leave behind in memory, beside the window at rest.
constexpr long kMostMemoryLeft = 64L << 20;

std::string stalled(const std::string& operation, const std::string& path = "*") {
    return operation + ":" + path + ":1:sleep=3600000";
}

// What the window reports for a folder or a file on the share.
enum class Outcome { Nothing, TimedOut, TooManyNames, CannotOpen, CannotRead };

struct ShareRow {
    const char* name;
    FlakyShareOptions share;
    platform::DriveKind driveKind;
    Outcome entering;   // choosing the share, or starting on it
    bool staysEntered;  // whether a share that reports entering is shown all the same, empty
    Outcome selecting;  // selecting an icon file on it
    // Selecting it again, once the share has not answered: it is not asked again until it does.
    Outcome selectingAgain;
    // Whether a link from a local folder to a folder of the share has its kind in time; when it
    // has not, the share is known not to answer from then on.
    bool folderLinkKnown;
};

void PrintTo(const ShareRow& row, std::ostream* out) {
    *out << row.name;
}

FlakyShareOptions sshfs(std::vector<std::string> rules) {
    return FlakyShareOptions{std::move(rules), "sshfs", {}, {}, {}};
}

using Kind = platform::DriveKind;
const std::vector<ShareRow>& shareRows() {
    static const std::vector<ShareRow> rows = {
        {"EveryCallOfAnSshfsShare", sshfs({stalled("any")}), Kind::Network, Outcome::TimedOut, false,
         Outcome::CannotOpen, Outcome::CannotOpen, false},
        {"EveryCallOfADriveFuseServes",
         {{stalled("any")}, {}, "/dev/sdz9", {}, {}},
         Kind::Fixed,
         Outcome::TimedOut,
         false,
         Outcome::CannotOpen,
         Outcome::CannotOpen,
         false},
        {"Getattr", sshfs({stalled("getattr")}), Kind::Network, Outcome::TimedOut, false, Outcome::CannotOpen,
         Outcome::CannotOpen, false},
        {"Access", sshfs({stalled("access")}), Kind::Network, Outcome::TimedOut, false, Outcome::Nothing,
         Outcome::Nothing, true},
        {"Opendir", sshfs({stalled("opendir")}), Kind::Network, Outcome::TimedOut, true, Outcome::Nothing,
         Outcome::Nothing, true},
        {"Readdir", sshfs({stalled("readdir")}), Kind::Network, Outcome::TimedOut, true, Outcome::Nothing,
         Outcome::Nothing, true},
        {"Open", sshfs({stalled("open")}), Kind::Network, Outcome::Nothing, false, Outcome::CannotOpen,
         Outcome::CannotOpen, true},
        {"Read", sshfs({stalled("read")}), Kind::Network, Outcome::Nothing, false, Outcome::CannotRead,
         Outcome::CannotOpen, true},
        {"NamesWithoutEnd",
         {{}, "sshfs", {}, "/", {}},
         Kind::Network,
         Outcome::TooManyNames,
         true,
         Outcome::Nothing,
         Outcome::Nothing,
         true},
        {"LookupBehindALink", sshfs({stalled("getattr", "/sub")}), Kind::Network, Outcome::Nothing, false,
         Outcome::Nothing, Outcome::CannotOpen, false},
    };
    return rows;
}

const ShareRow& shareRow(std::string_view name) {
    const auto& rows = shareRows();
    return *std::find_if(rows.begin(), rows.end(), [name](const ShareRow& row) { return row.name == name; });
}

std::optional<std::string> reportOf(Outcome outcome, const std::string& path) {
    switch (outcome) {
        case Outcome::Nothing:
            return std::nullopt;
        case Outcome::TimedOut:
            return platform::inOutErrorMessage(ETIMEDOUT);
        case Outcome::TooManyNames:
            return platform::inOutErrorMessage(EOVERFLOW);
        case Outcome::CannotOpen:
            return messages::withPath(messages::kCannotOpenFile, path);
        case Outcome::CannotRead:
            return messages::localText(messages::kStreamReadError);
    }
    return std::nullopt;
}

// The English line beside the report names the cause.
std::string causeOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::TimedOut:
            return "did not answer in time";
        case Outcome::TooManyNames:
            return "more names than a listing keeps";
        case Outcome::CannotOpen:
            return "cannot open the icon file";
        case Outcome::CannotRead:
            return "cannot read the icon file";
        case Outcome::Nothing:
            break;
    }
    return {};
}

std::size_t threadCount() {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator("/proc/self/task"), fs::directory_iterator()));
}

// The threads once those that have done their work have ended: a thread that has handed over its
// answer is still listed for a moment while it ends, longer on a loaded machine.
std::size_t threadsLeftAbove(std::size_t expected) {
    constexpr auto kEnding = std::chrono::seconds(10);
    const Clock::time_point until = Clock::now() + kEnding;
    while (threadCount() > expected && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return threadCount();
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// AddressSanitizer holds on to freed memory for a while (to find its use), so what a process
// holds says nothing of what it keeps in a build with it.
void expectMemoryLeftBounded(long before) {
#ifdef __SANITIZE_ADDRESS__
    static_cast<void>(before);
#else
    EXPECT_LE(residentBytes(), before + kMostMemoryLeft);
#endif
}

// Ends the test program with a message when a step has not ended in time, rather than leaving it
// hung until the test runner's own limit.
class HangGuard {
public:
    explicit HangGuard(std::string step)
        : thread_([this, step = std::move(step)] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, kHung, [this] { return done_; })) {
                  std::cerr << "hung: " << step << "\n";
                  std::abort();
              }
          }) {}
    ~HangGuard() {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_one();
        thread_.join();
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// How long after it was posted an event to the window was handled, `act` running meanwhile: a
// window that waits on the share with its own thread handles it only once `act` is over.
Clock::duration answeringDelay(QWidget& window, const std::function<void()>& act) {
    std::optional<Clock::time_point> handled;
    const Clock::time_point posted = Clock::now();
    QMetaObject::invokeMethod(
        &window, [&handled] { handled = Clock::now(); }, Qt::QueuedConnection);
    act();
    while (!handled) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return *handled - posted;
}

std::optional<int> rowNamed(const TFileListBox& list, const std::string& name) {
    const auto& items = list.items();
    const auto found = std::find(items.begin(), items.end(), name);
    return found == items.end() ? std::nullopt : std::optional(static_cast<int>(found - items.begin()));
}

bool listsDirectory(const TDirectoryListBox& list, const fs::path& path) {
    return std::any_of(list.rows().begin(), list.rows().end(),
                       [&](const TDirectoryListBox::Row& row) { return row.path == path.native(); });
}

class DeadShareTest : public ::testing::TestWithParam<ShareRow> {
protected:
    void SetUp() override {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            GTEST_SKIP() << "no mount namespace of the test's own here (not root?)";
        }
        source_ = root_.makeDirectory("source");
        share_ = root_.makeDirectory("share");
        local_ = root_.makeDirectory("local");
        fs::create_directory(source_ / "sub");
        std::ofstream(source_ / "app.ico", std::ios::binary) << asString(
            iconFile({IconEntry{.width = 16, .height = 16, .image = solidImage(16, 16, 0xFFFF0000)}}));
        std::ofstream(source_ / "app.exe") << "a program";
        std::ofstream(local_ / "x.exe") << "a local program";
        fs::create_directory_symlink("../share/sub", local_ / "zlink");
        fs::create_symlink(share_ / "app.ico", local_ / "zfile.ico");
        fs::create_symlink(share_ / "app.exe", local_ / "zfile.exe");
        FlakyShareOptions options = GetParam().share;
        options.log = (root_.path() / "calls.log").native();
        served_.emplace(source_, share_, options);
        if (!served_->mounted()) {
            GTEST_SKIP() << "no FUSE share here: " << served_->whyNot();
        }
    }
    void TearDown() override {
        forms_.clear();
        static_cast<void>(startDirectory_.returnTo());
        served_.reset();  // unmounted however the test ended
    }

    // A window as the program starts it in `folder`, given `path` on its command line or not.
    TForm1& startIn(const fs::path& folder, const std::optional<fs::path>& path = std::nullopt) {
        const HangGuard guard("starting the window in " + folder.native());
        EXPECT_EQ(::chdir(folder.c_str()), 0);
        forms_.push_back(readForm1());
        TForm1& form = *forms_.back();
        if (path) {
            openAtStart(form, path->native());
        }
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        return form;
    }

    // Opens the share's row in the directory list, as a double click does, from the folder that
    // holds it; the window's answering meanwhile is checked.
    void clickShare(TForm1& form) {
        const HangGuard guard("clicking the share");
        platform::runGuarded([&] { form.DirectoryListBox1->setDirectory(root_.path().native()); });
        const auto& rows = form.DirectoryListBox1->rows();
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TDirectoryListBox::Row& each) {
            return each.path == share_.native();
        });
        ASSERT_NE(row, rows.end()) << "the share is not among the folders";
        const int index = static_cast<int>(row - rows.begin());
        const auto delay = answeringDelay(
            form, [&] { platform::runGuarded([&] { form.DirectoryListBox1->openRow(index); }); });
        EXPECT_LT(delay, kAnswering);
    }

    void clickFile(TForm1& form, const std::string& name) {
        const HangGuard guard("selecting " + name);
        const std::optional<int> row = rowNamed(*form.FileListBox1, name);
        ASSERT_TRUE(row.has_value()) << name << " is not listed";
        const auto delay = answeringDelay(form, [&] { form.FileListBox1->clickItem(*row); });
        EXPECT_LT(delay, kAnswering);
    }

    // The reports so far are what the outcome reports, then `again` times what the second one
    // reports, each with its English line.
    void expectReported(Outcome outcome, const std::string& path, Outcome thenOutcome = Outcome::Nothing,
                        std::size_t again = 0) {
        std::vector<std::string> expected;
        std::vector<std::string> causes;
        for (std::size_t i = 0; i <= again; ++i) {
            const Outcome each = i == 0 ? outcome : thenOutcome;
            if (const std::optional<std::string> report = reportOf(each, path)) {
                expected.push_back(*report);
                causes.push_back(causeOf(each));
            }
        }
        EXPECT_EQ(escaped_.messages(), expected);
        for (std::size_t i = 0; i < std::min(causes.size(), escaped_.explanations().size()); ++i) {
            EXPECT_NE(escaped_.explanations()[i].find(causes[i]), std::string::npos)
                << escaped_.explanations()[i];
        }
        escaped_.clear();
    }

    TempDir root_;
    fs::path source_, share_, local_;
    platform::CurrentDirectoryMark startDirectory_;
    ScopedEscapedExceptions escaped_;
    std::optional<FlakyShare> served_;
    std::vector<std::unique_ptr<TForm1>> forms_;
};

TEST_P(DeadShareTest, TheDrivesAreListedWithoutAskingTheShare) {
    std::vector<platform::Drive> drives;
    {
        const HangGuard guard("listing the drives");
        drives = platform::mountedDrives();
    }
    const auto share = std::find_if(drives.begin(), drives.end(), [&](const platform::Drive& drive) {
        return drive.mountPoint == share_.native();
    });
    ASSERT_NE(share, drives.end());
    EXPECT_EQ(share->kind, GetParam().driveKind);
    if (share->kind == platform::DriveKind::Network) {
        EXPECT_EQ(share->remoteName, "flaky_share");
    }
    std::ifstream log(root_.path() / "calls.log");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "") << "the share was asked";
}

TEST_P(DeadShareTest, TheWindowComesUpBesideTheShareOnItAndOnAFileInIt) {
    const ShareRow& row = GetParam();
    TForm1& beside = startIn(root_.path());
    EXPECT_TRUE(listsDirectory(*beside.DirectoryListBox1, share_));
    expectReported(Outcome::Nothing, {});

    TForm1& onShare = startIn(root_.path(), share_);
    expectReported(row.entering, share_.native());
    EXPECT_EQ(onShare.FileListBox1->directory(),
              row.entering == Outcome::Nothing || row.staysEntered ? share_.native() : root_.path().native());

    const fs::path icon = share_ / "app.ico";
    TForm1& onFile = startIn(root_.path(), icon);
    {
        const HangGuard guard("selecting the file started on");
        QTest::qWait(0);  // the selection is queued until the window is shown
        QCoreApplication::processEvents();
    }
    if (row.entering != Outcome::Nothing) {
        expectReported(row.entering, icon.native());
    } else {
        expectReported(row.selecting, icon.native());
        EXPECT_EQ(onFile.FileListBox1->fileName(), icon.native());
    }
}

TEST_P(DeadShareTest, ClicksOnTheShareLeaveTheWindowAnswering) {
    const ShareRow& row = GetParam();
    TForm1& form = startIn(root_.path());
    const std::size_t threads = threadCount();
    const long memory = residentBytes();

    clickShare(form);
    const bool entered = row.entering == Outcome::Nothing || row.staysEntered;
    EXPECT_EQ(form.FileListBox1->directory(), entered ? share_.native() : root_.path().native());
    EXPECT_EQ(platform::currentDirectory(), form.FileListBox1->directory());
    if (row.entering != Outcome::Nothing && entered) {
        EXPECT_TRUE(form.FileListBox1->items().empty());
    }
    for (int click = 1; click < kClicks; ++click) {
        clickShare(form);
    }

    expectReported(row.entering, share_.native(), row.entering, kClicks - 1);
    EXPECT_LE(threadsLeftAbove(threads + 1), threads + 1) << "threads left waiting on the share";
    expectMemoryLeftBounded(memory);
}

TEST_P(DeadShareTest, SelectingAnIconOnTheShareLeavesTheWindowAnswering) {
    const ShareRow& row = GetParam();
    TForm1& form = startIn(local_);
    const std::size_t threads = threadCount();
    const long memory = residentBytes();

    for (int click = 0; click < kClicks; ++click) {
        clickFile(form, "zfile.ico");
    }

    // Listing the folder asked the share for the kinds of the links into it first.
    const Outcome first = row.folderLinkKnown ? row.selecting : row.selectingAgain;
    expectReported(first, (local_ / "zfile.ico").native(), row.selectingAgain, kClicks - 1);
    EXPECT_LE(threadsLeftAbove(threads + 1), threads + 1) << "threads left waiting on the share";
    expectMemoryLeftBounded(memory);
}

TEST_P(DeadShareTest, ALocalFolderWithLinksIntoTheShareStillLists) {
    const ShareRow& row = GetParam();
    TForm1& form = startIn(local_);

    const auto& files = form.FileListBox1->items();
    EXPECT_TRUE(rowNamed(*form.FileListBox1, "x.exe").has_value());
    EXPECT_TRUE(rowNamed(*form.FileListBox1, "zfile.ico").has_value());
    EXPECT_EQ(rowNamed(*form.FileListBox1, "zlink").has_value(), !row.folderLinkKnown)
        << ::testing::PrintToString(files);
    EXPECT_EQ(listsDirectory(*form.DirectoryListBox1, local_ / "zlink"), row.folderLinkKnown);
    expectReported(Outcome::Nothing, {});
}

INSTANTIATE_TEST_SUITE_P(Rows, DeadShareTest, ::testing::ValuesIn(shareRows()),
                         [](const ::testing::TestParamInfo<ShareRow>& info) {
                             return std::string(info.param.name);
                         });

// A program file on a share whose opening stalls gives no icon and no report, as any file that
// yields no icon does; standard error says why.
class UnansweredProgramTest : public DeadShareTest {};

TEST_P(UnansweredProgramTest, SelectingItSaysWhyOnStandardError) {
    TForm1& form = startIn(local_);
    ::testing::internal::CaptureStderr();
    clickFile(form, "zfile.exe");
    const std::string written = ::testing::internal::GetCapturedStderr();
    expectReported(Outcome::Nothing, {});
    EXPECT_NE(written.find("zfile.exe' shows no icon: its file system did not answer in time"),
              std::string::npos)
        << written;
}

INSTANTIATE_TEST_SUITE_P(Rows, UnansweredProgramTest, ::testing::Values(shareRow("Open")),
                         [](const ::testing::TestParamInfo<ShareRow>& info) {
                             return std::string(info.param.name);
                         });

// With no thread to ask the share on, the window reports that at once rather than asking the
// share with its own thread.
class NoThreadForTheShareTest : public DeadShareTest {};

TEST_P(NoThreadForTheShareTest, ClickingTheShareReportsIt) {
    TForm1& form = startIn(root_.path());
    const platform::ScopedNoErrandThreads noThreads;
    clickShare(form);
    EXPECT_EQ(escaped_.messages(), std::vector{platform::inOutErrorMessage(EAGAIN)});
    ASSERT_EQ(escaped_.explanations().size(), 1U);
    EXPECT_NE(escaped_.explanations().front().find("no thread could be made"), std::string::npos);
    EXPECT_EQ(form.FileListBox1->directory(), root_.path().native());
}

INSTANTIATE_TEST_SUITE_P(Rows, NoThreadForTheShareTest,
                         ::testing::Values(shareRow("EveryCallOfAnSshfsShare")),
                         [](const ::testing::TestParamInfo<ShareRow>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quillbeck::testing::dead_share
