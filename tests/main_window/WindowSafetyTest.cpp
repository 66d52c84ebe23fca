// The window on unusual and failing file systems, as a user browsing a USB stick or a network
// share meets them: each case records every file's bytes before and after what the user does,
// and fails on any change it does not expect. Mounts (a small tmpfs, a FUSE share) need root,
// as the test command runs; elsewhere those cases are skipped with a note.
#include "Form1Fixture.h"
#include "main_window/StartPlace.h"
#include "platform/files/Directory.h"
#include "platform/system/FileSizeLimit.h"
#include "platform/text/Messages.h"
#include "support/EscapedExceptions.h"
#include "support/FlakyShare.h"
#include "support/FullFileSystem.h"
#include "support/IconFileBuilder.h"
#include "support/PeFileBuilder.h"
#include "support/ScopedEnvironment.h"
#include "support/ScopedKernelSetting.h"
#include "support/TempDir.h"

#include <QTest>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

// A namespace of its own: test files are compiled together in batches.
namespace quillbeck::testing::window_safety {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSavedIconSize = 766;  // a 32 x 32 icon at 4 bits per pixel
constexpr long kFuseMagic = 0x65735546;
// Set in the child that the file size limit case starts under prlimit: the folder it shows.
constexpr const char* kSizeLimitChild = "QB_SIZE_LIMIT_CHILD_FOLDER";
constexpr const char* kReportedPrefix = "reported: ";

Bytes programFileOf(std::uint32_t argb) {
    return programFile({.resources = iconGroup(numbered(1), {GroupImage{.image = solidImage(32, 32, argb)}})})
        .contiguous();
}

std::string iconFileOf(int size, std::uint32_t argb) {
    const auto side = static_cast<std::uint8_t>(size);
    return asString(
        iconFile({IconEntry{.width = side, .height = side, .image = solidImage(size, size, argb)}}));
}

// Clicks the row that lists `name`, as a user does.
void clickFile(TForm1& form, const std::string& name) {
    TFileListBox& list = *form.FileListBox1;
    const QModelIndexList rows = list.model()->match(list.model()->index(0, 0), Qt::DisplayRole,
                                                     QString::fromStdString(name), 1, Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1) << name << " is not listed";
    list.scrollTo(rows.front());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(rows.front()).center());
}

// Opens the directory row shown as `text`, with a double click as a user does.
void openFolderRow(TForm1& form, const std::string& text) {
    TDirectoryListBox& dirs = *form.DirectoryListBox1;
    const auto& rows = dirs.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].text == QString::fromStdString(text)) {
            const QPoint centre = dirs.visualRect(dirs.model()->index(static_cast<int>(i), 0)).center();
            QTest::mouseClick(dirs.viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(dirs.viewport(), Qt::LeftButton, {}, centre);
            return;
        }
    }
    ADD_FAILURE() << "no folder row " << text;
}

// Every file under a folder, by its path there: a regular file's bytes, or where a link leads.
// A FUSE share is left out: looking into it would count as the lookups its rules count; its
// files are those of its source folder, which is looked at instead.
using Files = std::map<std::string, std::string>;
constexpr const char* kLinkMark = "link to ";

Files filesUnder(const fs::path& root) {
    Files files;
    std::error_code error;
    for (auto it =
             fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& path = it->path();
        const std::string name = path.lexically_relative(root).native();
        if (it->is_symlink(error)) {
            files[name] = kLinkMark + fs::read_symlink(path, error).native();
        } else if (it->is_directory(error)) {
            struct statfs kind = {};
            if (::statfs(path.c_str(), &kind) == 0 && kind.f_type == kFuseMagic) {
                it.disable_recursion_pending();
            }
        } else if (it->is_regular_file(error)) {
            files[name] = contentsOf(path);
        }
    }
    return files;
}

std::string described(const std::optional<std::string>& contents) {
    if (!contents) {
        return "none";
    }
    return contents->starts_with(kLinkMark) ? *contents : std::to_string(contents->size()) + " bytes";
}

bool isRoot() {
    return ::geteuid() == 0;
}

// The window over a tree of its own: files/ (the folder it shows), home/ (where icons are saved),
// source/ (what a FUSE share serves at share/). Failures are collected instead of shown.
class WindowSafetyTest : public ::testing::Test {
public:
    WindowSafetyTest() {
        files_ = root_.makeDirectory("files");
        home_ = root_.makeDirectory("home");
        source_ = root_.makeDirectory("source");
        share_ = root_.makeDirectory("share");
        writeFile(files_ / "app.exe", asString(programFileOf(0xFF00FF00)));
        writeFile(files_ / "red.exe", asString(programFileOf(0xFFFF0000)));
        writeFile(files_ / "small.ico", iconFileOf(16, 0xFF0000FF));
        writeFile(files_ / "keep.txt", "another file's own text");
    }
    ~WindowSafetyTest() override {
        // The window goes, and the current directory leaves the mounts, before they go.
        form_.reset();
        static_cast<void>(startDirectory_.returnTo());
    }

    static void writeFile(const fs::path& path, const std::string& contents) {
        std::ofstream(path, std::ios::binary) << contents;
    }

    void openWindowIn(const fs::path& folder) {
        form_ = readForm1();
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        form_->DirectoryListBox1->setDirectory(folder.native());
        ASSERT_EQ(form_->FileListBox1->directory(), folder.native());
    }
    void setHome(const fs::path& home) { ::setenv("HOME", home.c_str(), 1); }
    void serve(const std::vector<std::string>& rules) {
        share_served_.emplace(source_, share_, rules);
        if (!share_served_->mounted()) {
            GTEST_SKIP() << "no FUSE share here: " << share_served_->whyNot();
        }
    }
    void saveRedIcon() {
        form_->CheckBox1->setChecked(true);
        clickFile(*form_, "red.exe");
        ASSERT_EQ(contentsOf(home_ / "tmp.ico").size(), kSavedIconSize);
        escaped_.messages().clear();
    }

    TempDir root_;
    fs::path files_, home_, source_, share_;
    ScopedEnvironment homeVariable_{"HOME", (root_.path() / "home").native()};
    ScopedEscapedExceptions escaped_;
    platform::CurrentDirectoryMark startDirectory_;
    std::optional<FullFileSystem> tmpfs_;
    std::optional<ScopedKernelSetting> kernelSetting_;
    std::optional<FlakyShare> share_served_;
    std::unique_ptr<TForm1> form_;
};

enum class Needs { Nothing, Root };

// What a file is after the case: as it was, unless the case names it here.
struct Changed {
    std::string path;                 // under the test's tree
    std::optional<std::size_t> size;  // none: the file is gone
};

struct Case {
    const char* name;
    Needs needs;
    std::function<void(WindowSafetyTest&)> arrange;  // before the files are recorded
    std::function<void(WindowSafetyTest&)> act;      // what the user does
    std::function<std::vector<std::string>(WindowSafetyTest&)> reported;
    std::vector<Changed> changed;
    std::function<void(WindowSafetyTest&)> check;  // what else must hold afterwards
};

// A case is named by its name in test output.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class WindowSafetyCases : public WindowSafetyTest, public ::testing::WithParamInterface<Case> {};

std::vector<std::string> nothing(WindowSafetyTest&) {
    return {};
}

std::string cannotCreate(const fs::path& home) {
    return messages::withPath(messages::kCannotCreateFile, (home / "tmp.ico").native());
}

std::string writeError() {
    return messages::localText(messages::kStreamWriteError);
}

void selectWithSaveTicked(WindowSafetyTest& t, const std::string& name) {
    t.form_->CheckBox1->setChecked(true);
    clickFile(*t.form_, name);
}

// The size limit case: this same test program again, under prlimit, showing the folder and
// selecting app.exe with the save box ticked; what it reports comes back on its output.
void selectUnderSizeLimit(WindowSafetyTest& t) {
    std::string self = fs::read_symlink("/proc/self/exe").native();
    std::vector<std::string> command{"prlimit", "--fsize=100", "--", self,
                                     "--gtest_filter=WindowSafetyChild.SelectsAProgramWithTheSaveBoxTicked"};
    std::vector<char*> argv;
    for (std::string& argument : command) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const ScopedEnvironment folder(kSizeLimitChild, t.files_.native());
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe2(pipe.data(), O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDERR_FILENO);
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "prlimit", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    std::string output;
    std::array<char, 4096> chunk{};
    for (ssize_t got = 0; spawned == 0 && (got = ::read(pipe[0], chunk.data(), chunk.size())) > 0;) {
        output.append(chunk.data(), static_cast<std::size_t>(got));
    }
    ::close(pipe[0]);
    ASSERT_EQ(spawned, 0) << "prlimit could not be started";
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ":\n" << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    for (std::size_t at = output.find(kReportedPrefix); at != std::string::npos;
         at = output.find(kReportedPrefix, at + 1)) {
        const std::size_t end = output.find('\n', at);
        t.escaped_.messages().push_back(
            output.substr(at + std::strlen(kReportedPrefix), end - at - std::strlen(kReportedPrefix)));
    }
}

std::vector<Case> allCases() {
    return {
        {"SavedAsBefore",
         Needs::Nothing,
         [](WindowSafetyTest& t) { t.openWindowIn(t.files_); },
         [](WindowSafetyTest& t) { selectWithSaveTicked(t, "app.exe"); },
         nothing,
         {{"home/tmp.ico", kSavedIconSize}},
         nullptr},
        {"SymbolicLinkToTheSelectedProgram",
         Needs::Nothing,
         [](WindowSafetyTest& t) {
             fs::create_symlink(t.files_ / "app.exe", t.home_ / "tmp.ico");
             t.openWindowIn(t.files_);
         },
         [](WindowSafetyTest& t) { selectWithSaveTicked(t, "app.exe"); },
         [](WindowSafetyTest& t) { return std::vector{cannotCreate(t.home_)}; },
         {},
         nullptr},
        {"HardLinkToTheSelectedProgram",
         Needs::Nothing,
         [](WindowSafetyTest& t) {
             fs::create_hard_link(t.files_ / "app.exe", t.home_ / "tmp.ico");
             t.openWindowIn(t.files_);
         },
         [](WindowSafetyTest& t) { selectWithSaveTicked(t, "app.exe"); },
         [](WindowSafetyTest& t) { return std::vector{cannotCreate(t.home_)}; },
         {},
         nullptr},
        // A link the user made on purpose is followed: the file it names is replaced, the link stays.
        {"RelativeSymbolicLinkToAnotherFile",
         Needs::Nothing,
         [](WindowSafetyTest& t) {
             fs::create_symlink("../files/small.ico", t.home_ / "tmp.ico");
             t.openWindowIn(t.files_);
         },
         [](WindowSafetyTest& t) { selectWithSaveTicked(t, "app.exe"); },
         nothing,
         {{"files/small.ico", kSavedIconSize}},
         [](WindowSafetyTest& t) { EXPECT_TRUE(fs::is_symlink(t.home_ / "tmp.ico")); }},
        // A second name of another file is a name of its own: the new file takes it, the other stays.
        {"HardLinkToAnotherFile",
         Needs::Nothing,
         [](WindowSafetyTest& t) {
             fs::create_hard_link(t.files_ / "keep.txt", t.home_ / "tmp.ico");
             t.openWindowIn(t.files_);
         },
         [](WindowSafetyTest& t) { selectWithSaveTicked(t, "app.exe"); },
         nothing,
         {{"home/tmp.ico", kSavedIconSize}},
         nullptr},
        // Another user's link in a sticky world-writable folder (as /tmp is), which the user's own
        // tmp.ico leads to, and which leads on to a file of the user's: the kernel refuses to follow
        // it (fs.protected_symlinks, on in every desktop distribution), and so does the save.
        {"LinkPlantedByAnotherUserInAStickyFolder",
         Needs::Root,
         [](WindowSafetyTest& t) {
             t.kernelSetting_.emplace("fs/protected_symlinks", "1");
             if (!t.kernelSetting_->applied()) {
                 GTEST_SKIP() << "fs.protected_symlinks cannot be turned on here";
             }
             const fs::path shared = t.root_.makeDirectory("shared");
             fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
             WindowSafetyTest::writeFile(t.home_ / ".bashrc", "the user's own settings");
             fs::create_symlink(t.home_ / ".bashrc", shared / "tmp.ico");
             constexpr uid_t kAnotherUser = 65534;
             ASSERT_EQ(::lchown((shared / "tmp.ico").c_str(), kAnotherUser, kAnotherUser), 0);
             fs::create_symlink(shared / "tmp.ico", t.home_ / "tmp.ico");
             t.openWindowIn(t.files_);
         },
         [](WindowSafetyTest& t) { selectWithSaveTicked(t, "app.exe"); },
         [](WindowSafetyTest& t) { return std::vector{cannotCreate(t.home_)}; },
         {},
         nullptr},
        // More links in one path than the kernel follows, each a folder link back to where it
        // starts, and the selected program at the end: refused by the kernel's own count.
        {"LinkChainDeeperThanTheKernelFollows",
         Needs::Nothing,
         [](WindowSafetyTest& t) {
             fs::create_symlink(".", t.files_ / "s");
             std::string chain = "../files/";
             for (int link = 0; link < 40; ++link) {
                 chain += "s/";
             }
             fs::create_symlink(chain + "app.exe", t.home_ / "tmp.ico");
             t.openWindowIn(t.files_);
         },
         [](WindowSafetyTest& t) { selectWithSaveTicked(t, "app.exe"); },
         [](WindowSafetyTest& t) { return std::vector{cannotCreate(t.home_)}; },
         {},
         nullptr},
        {"FullFileSystemKeepsTheEarlierIcon",
         Needs::Root,
         [](WindowSafetyTest& t) {
             auto& c = t;
             c.tmpfs_.emplace(c.home_);
             if (!c.tmpfs_->mounted()) {
                 GTEST_SKIP() << c.tmpfs_->whyNot();
             }
             c.openWindowIn(c.files_);
             c.saveRedIcon();
             ASSERT_TRUE(c.tmpfs_->fill());
         },
         [](WindowSafetyTest& t) { selectWithSaveTicked(t, "app.exe"); },
         [](WindowSafetyTest&) { return std::vector{writeError()}; },
         {},
         nullptr},
        {"FileSizeLimitKeepsTheEarlierIcon",
         Needs::Nothing,
         [](WindowSafetyTest& t) {
             t.openWindowIn(t.files_);
             t.saveRedIcon();
         },
         selectUnderSizeLimit,
         [](WindowSafetyTest&) { return std::vector{writeError()}; },
         {},
         nullptr},
        // The second lookup of the folder fails: the file list cannot follow the directory list.
        {"FolderFailingHalfWayLeavesBothListsInStep",
         Needs::Root,
         [](WindowSafetyTest& t) {
             auto& c = t;
             fs::create_directory(c.source_ / "flaky");
             WindowSafetyTest::writeFile(c.source_ / "flaky" / "inside.ico", iconFileOf(16, 0xFFFF0000));
             WindowSafetyTest::writeFile(c.source_ / "top.ico", iconFileOf(48, 0xFF0000FF));
             c.serve({"lookup:/flaky:2:EIO"});
             if (!::testing::Test::IsSkipped()) {
                 c.openWindowIn(c.share_);
             }
         },
         [](WindowSafetyTest& t) { openFolderRow(*t.form_, "flaky"); },
         [](WindowSafetyTest&) { return std::vector{messages::withNumber(messages::kIoErrorFormat, EIO)}; },
         {},
         [](WindowSafetyTest& t) {
             auto& c = t;
             EXPECT_EQ(c.form_->DirectoryListBox1->directory(), c.share_.native());
             EXPECT_EQ(c.form_->DirectoryListBox1->rows().back().text, QStringLiteral("flaky"));
             EXPECT_EQ(c.form_->FileListBox1->directory(), c.share_.native());
             EXPECT_EQ(c.form_->FileListBox1->items(), std::vector<std::string>{"top.ico"});
             EXPECT_EQ(platform::currentDirectory(), c.share_.native());
             c.escaped_.messages().clear();
             clickFile(*c.form_, "top.ico");
             EXPECT_EQ(c.form_->FileListBox1->fileName(), (c.share_ / "top.ico").native());
             EXPECT_EQ(c.form_->Label1->caption(), "48") << "the preview is of the folder both lists show";
             EXPECT_TRUE(c.escaped_.messages().empty());
         }},
        // Icon files load, and icons are saved, on a share that keeps no locks.
        {"ShareWithoutLocks",
         Needs::Root,
         [](WindowSafetyTest& t) {
             auto& c = t;
             WindowSafetyTest::writeFile(c.source_ / "top.ico", iconFileOf(48, 0xFF0000FF));
             WindowSafetyTest::writeFile(c.source_ / "app.exe", asString(programFileOf(0xFF00FF00)));
             fs::create_directory(c.source_ / "home");
             WindowSafetyTest::writeFile(c.source_ / "home" / "tmp.ico", "earlier");
             c.serve({"lock:*:1:ENOLCK"});
             if (!::testing::Test::IsSkipped()) {
                 c.setHome(c.share_ / "home");
                 c.openWindowIn(c.share_);
             }
         },
         [](WindowSafetyTest& t) {
             clickFile(*t.form_, "top.ico");
             EXPECT_EQ(t.form_->Label1->caption(), "48");
             selectWithSaveTicked(t, "app.exe");
         },
         nothing,
         {{"source/home/tmp.ico", kSavedIconSize}},
         nullptr},
        // A folder that may be entered but not listed (mode 0711, here the share refuses its listing).
        {"FolderEnteredButNotListed",
         Needs::Root,
         [](WindowSafetyTest& t) {
             auto& c = t;
             fs::create_directory(c.source_ / "private");
             WindowSafetyTest::writeFile(c.source_ / "private" / "known.ico", iconFileOf(16, 0xFFFF0000));
             c.serve({"opendir:/private:1:EACCES"});
             if (!::testing::Test::IsSkipped()) {
                 c.openWindowIn(c.share_);
             }
         },
         [](WindowSafetyTest& t) { openFolderRow(*t.form_, "private"); },
         [](WindowSafetyTest&) { return std::vector{messages::localText(messages::kAccessDenied)}; },
         {},
         [](WindowSafetyTest& t) {
             auto& c = t;
             const std::string inside = (c.share_ / "private").native();
             EXPECT_EQ(c.form_->DirectoryListBox1->directory(), inside);
             EXPECT_EQ(c.form_->FileListBox1->directory(), inside);
             EXPECT_TRUE(c.form_->FileListBox1->items().empty());
             EXPECT_EQ(platform::currentDirectory(), inside);
         }},
        // quillbeck DIR/known.ico where DIR is such a folder: the file is there, only unlisted.
        {"StartedWithAFileInAFolderNotListed",
         Needs::Root,
         [](WindowSafetyTest& t) {
             auto& c = t;
             fs::create_directory(c.source_ / "private");
             WindowSafetyTest::writeFile(c.source_ / "private" / "known.ico", iconFileOf(16, 0xFFFF0000));
             c.serve({"opendir:/private:1:EACCES"});
             if (!::testing::Test::IsSkipped()) {
                 c.openWindowIn(c.files_);
             }
         },
         [](WindowSafetyTest& t) {
             auto& c = t;
             ::testing::internal::CaptureStderr();
             openAtStart(*c.form_, (c.share_ / "private" / "known.ico").native());
             QTest::qWait(1);
             const std::string said = ::testing::internal::GetCapturedStderr();
             EXPECT_NE(
                 said.find("'known.ico' is not in the file list of '" + (c.share_ / "private").native() +
                           "': the folder's names could not be read (" + std::strerror(EACCES) + ")"),
                 std::string::npos)
                 << said;
             EXPECT_EQ(said.find("only regular files"), std::string::npos) << said;
         },
         [](WindowSafetyTest&) { return std::vector{messages::localText(messages::kAccessDenied)}; },
         {},
         nullptr},
        // A name that is not listed is named on standard error; its byte 0x9B, a terminal's control
        // sequence introducer, is not passed on.
        {"UnlistedNameHoldingAControlIntroducer",
         Needs::Nothing,
         [](WindowSafetyTest& t) {
             WindowSafetyTest::writeFile(t.files_ /
                                             ".\x9B"
                                             "31mhidden.ico",
                                         iconFileOf(16, 0xFFFF0000));
             t.openWindowIn(t.root_.path());
         },
         [](WindowSafetyTest& t) {
             auto& c = t;
             ::testing::internal::CaptureStderr();
             openAtStart(*c.form_, (c.files_ / ".\x9B"
                                               "31mhidden.ico")
                                       .native());
             QTest::qWait(1);
             const std::string said = ::testing::internal::GetCapturedStderr();
             EXPECT_NE(said.find("'.?31mhidden.ico' is not in the file list"), std::string::npos) << said;
             EXPECT_EQ(said.find('\x9B'), std::string::npos) << said;
         },
         nothing,
         {},
         nullptr},
    };
}

TEST_P(WindowSafetyCases, EveryFileIsAsExpectedAfterwards) {
    const Case& c = GetParam();
    if (c.needs == Needs::Root && !isRoot()) {
        GTEST_SKIP() << "mounts need root, as the test command runs; not root here";
    }
    c.arrange(*this);
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    const Files before = filesUnder(root_.path());
    c.act(*this);
    EXPECT_EQ(escaped_.messages(), c.reported(*this));
    const Files after = filesUnder(root_.path());

    std::map<std::string, std::optional<std::size_t>> expected;
    for (const Changed& change : c.changed) {
        expected[change.path] = change.size;
    }
    std::map<std::string, int> names;
    for (const auto& [name, unused] : before) {
        names[name] = 0;
    }
    for (const auto& [name, unused] : after) {
        names[name] = 0;
    }
    for (const auto& [name, unused] : names) {
        const auto was = before.count(name) ? std::optional(before.at(name)) : std::nullopt;
        const auto now = after.count(name) ? std::optional(after.at(name)) : std::nullopt;
        std::cout << "[ files    ] " << c.name << ": " << name << ": " << described(was) << " -> "
                  << described(now) << (was == now ? " (same bytes)" : "") << "\n";
        if (const auto change = expected.find(name); change != expected.end()) {
            EXPECT_EQ(now ? std::optional(now->size()) : std::nullopt, change->second) << name;
        } else {
            EXPECT_TRUE(now == was) << name << " changed: " << described(was) << " -> " << described(now);
        }
    }
    if (c.check) {
        c.check(*this);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WindowSafetyCases, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Run by FileSizeLimitKeepsTheEarlierIcon under prlimit, as the program is run: the program's
// own handling of the limit, then a program selected with the save box ticked.
TEST(WindowSafetyChild, SelectsAProgramWithTheSaveBoxTicked) {
    const char* folder = std::getenv(kSizeLimitChild);
    if (folder == nullptr) {
        GTEST_SKIP() << "run by WindowSafetyCases.FileSizeLimitKeepsTheEarlierIcon under prlimit";
    }
    platform::failWritesPastFileSizeLimit();
    ScopedEscapedExceptions escaped;
    auto form = readForm1();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->DirectoryListBox1->setDirectory(folder);
    form->CheckBox1->setChecked(true);
    clickFile(*form, "app.exe");
    for (const std::string& message : escaped.messages()) {
        std::cout << kReportedPrefix << message << std::endl;
    }
}

}  // namespace
}  // namespace quillbeck::testing::window_safety
