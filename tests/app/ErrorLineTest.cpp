/*
 * Starts the program on prepared files, lets it fail in one way per case, and checks both places
 * where the failure is told: the Japanese text of the report box, if there is to be one, and the
 * English line on standard error. The fixture prepares the files and points HOME at a folder of
 * its own, where a saved icon goes as tmp.ico. run() takes one case from start to exit and returns
 * what both places received; the folder names are put into the expected texts just before the
 * comparison. The last tests check the English wording alone, without running the program.
 */
#include "app/Quillbeck.h"
#include "main_window/Quillbeck1.h"
#include "platform/files/Directory.h"
#include "platform/files/FileFaults.h"
#include "platform/forms/ErrorReport.h"
#include "platform/forms/TApplication.h"
#include "platform/text/Messages.h"
#include "support/IconFileBuilder.h"
#include "support/PeFileBuilder.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"

#include <QTimer>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <unistd.h>

namespace quillbeck {
namespace {

using namespace quillbeck::testing;

// One failure as a user meets it: the program started on a path (a file is selected as a click
// selects it), perhaps with "ＳａｖｅＩｃｏｎ" ticked first and an operation made to fail as the
// system would fail it. The report keeps its Japanese message; standard error gets the English
// line, which names the file or folder and the cause.
struct FailureCase {
    const char* name;
    std::string start;  // below the folder of prepared files
    // Ticked before the file is selected, so that the selection also tries to save the icon as
    // {home}/tmp.ico.
    bool saveIcon = false;
    // Left empty where the path or the prepared file is itself enough to cause the failure;
    // `failingName` and `failure` are then unused.
    std::optional<platform::FileOperation> failing;  // on the path that ends in `failingName`
    // Matched with a "/" in front: "sub" fits "/tmp/x/sub" but not "/tmp/x/mysub".
    std::string failingName;
    int failure = 0;                    // its errno
    std::optional<std::string> report;  // the box's text (UTF-8); none: no box
    // Written without the leading "quillbeck: " and the final newline, which the comparison adds.
    std::string line;                   // "{files}" and "{home}" stand for the folders
};

// Replaces every occurrence: "'{files}/sub'" with the value "/tmp/x" becomes "'/tmp/x/sub'". Each
// search starts again at the beginning of the text, so `value` must not contain the placeholder,
// or the loop would not end.
std::string replaced(std::string text, const std::string& placeholder, const std::string& value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder)) {
        text.replace(at, placeholder.size(), value);
    }
    return text;
}

// Its one resource is no icon group, so the file has resources to search but no icon among them.
Bytes programWithoutIcons() {
    return programFile({.resources = {Resource{.type = 6, .name = numbered(1), .data = Bytes(16)}}})
        .contiguous();
}

// One icon group with a single 32 by 32 image. The same bytes are written as green.exe and
// saver.scr, so what sets those two cases apart is the file's extension, not its contents.
Bytes programWithIcon() {
    return programFile(
               {.resources = iconGroup(numbered(1), {GroupImage{.image = solidImage(32, 32, 0xFF00FF00)}})})
        .contiguous();
}

class ErrorLineTest : public ::testing::Test {
protected:
    ErrorLineTest() {
        // The length is passed because the text holds zero bytes, and a string made from the bare
        // literal would end at the first one.
        files_.writeFile("three bytes.ico", std::string("\0\0\1", 3));
        files_.writeFile("notes.ico", "hello, world\n");
        // A complete icon header of six bytes whose count of images is 0. It gets past the check
        // for length that the three-byte file fails, and fails for want of an icon.
        files_.writeFile("no icons.ico", std::string("\0\0\1\0\0\0", 6));
        files_.writeFile("good.ico",
                         asString(iconFile({IconEntry{
                             .width = 32, .height = 32, .image = solidImage(32, 32, 0xFFFF0000)}})));
        files_.writeFile("empty.dll", asString(programWithoutIcons()));
        files_.writeFile("green.exe", asString(programWithIcon()));
        files_.writeFile("saver.scr", asString(programWithIcon()));
        files_.writeFile("plain.txt", "text");
        std::filesystem::create_directory(files_.path() / "sub");
    }
    ~ErrorLineTest() override {
        // This body runs before the members are destroyed, so the process has left the prepared
        // folders by the time files_ and home_ go.
        Form1 = nullptr;
        EXPECT_EQ(::chdir(start_.c_str()), 0);
    }

    // Runs the program on the case's start path; the report texts and standard error's lines.
    std::pair<std::vector<std::string>, std::string> run(const FailureCase& c) {
        const std::string files = files_.path().native();
        const std::string path = files + "/" + c.start;
        // Declared outside the block below so that the fault lasts for the whole run, from
        // entering the folder to closing the window. A case with no failing operation leaves it
        // empty.
        std::optional<platform::ScopedFileFault> fault;
        if (c.failing) {
            fault.emplace([&](platform::FileOperation operation, std::string_view at) {
                // Returning 0 lets the operation go ahead, and any other value is the errno it
                // fails with. For the full disk, a Write on "{home}/tmp.ico" gets ENOSPC, while
                // opening that file and reading green.exe work as usual.
                return operation == *c.failing && at.ends_with("/" + c.failingName) ? c.failure : 0;
            });
        }
        platform::ScopedErrorReportCapture reports;
        ::testing::internal::CaptureStderr();
        {
            // The block ends the application before standard error is collected, so a line written
            // during its shutdown is captured as well.
            TApplication Application(kQuillbeckIdentity);
            // Before the selection that the entry queues once the window is made.
            QTimer::singleShot(0, [&] { Form1->CheckBox1->setChecked(c.saveIcon); });
            // Two timers deep so that the close comes after the selection: the outer fires before
            // it, and the inner is queued only then, behind it.
            QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { Form1->close(); }); });
            runQuillbeck(Application, path);
            // Cleared inside the block, so that the global pointer does not outlast the
            // application of this run.
            Form1 = nullptr;
        }
        // Qt's offscreen platform has notes of its own; the program's lines begin with its name.
        std::string errors;
        std::istringstream captured(::testing::internal::GetCapturedStderr());
        // getline drops the newline, so it is put back for each line kept. All of the program's
        // lines are gathered, not just the first, so a failure told twice does not match the
        // single line expected.
        for (std::string line; std::getline(captured, line);) {
            if (line.starts_with("quillbeck: ")) {
                errors += line + "\n";
            }
        }
        std::vector<std::string> texts;
        for (const platform::ErrorReport& report : reports.reports()) {
            texts.push_back(report.text);
        }
        return {texts, errors};
    }

    std::string withFolders(const std::string& text) const {
        return replaced(replaced(text, "{files}", files_.path().native()), "{home}", home_.path().native());
    }

    // The order of these members matters. homeVariable_ is built from home_ and so must follow it;
    // as members are destroyed in reverse order, HOME stops pointing at the folder before the
    // folder goes. start_ is read before any case changes the directory.
    const TempDir files_;
    const TempDir home_;
    const ScopedEnvironment homeVariable_{"HOME", home_.path().native()};
    const std::string start_ = platform::currentDirectory().value_or("/");
};

TEST_F(ErrorLineTest, EveryReportHasItsEnglishLineNamingTheFileAndTheCause) {
    using enum platform::FileOperation;
    // Begins with the quote that closes the file's name, because it is joined to a text that ends
    // inside the quotes.
    const std::string tooShort = "' is not an icon file: it is shorter than an icon file's header";
    // After the name and the start path, each row gives saveIcon, failing, failingName and
    // failure, then the box's text and the line. The folder "sub" comes three times with a
    // different errno, since the cause alone must change both texts: EMFILE and EACCES have
    // messages of their own, while ENOMEDIUM is told by number, as I/O error 21.
    const FailureCase cases[] = {
        {"a folder that does not exist", "no such folder", false, std::nullopt, "", 0,
         "ファイルが見つかりません.",
         "cannot open the folder '{files}/no such folder': No such file or directory"},
        {"a path through a file", "plain.txt/inner", false, std::nullopt, "", 0, "不正なファイル名です.",
         "cannot open the folder '{files}/plain.txt/inner': Not a directory"},
        {"too many open files", "sub", false, ChangeDirectory, "sub", EMFILE,
         "オープンしたファイルが多すぎます.", "cannot open the folder '{files}/sub': Too many open files"},
        {"a folder the user may not enter", "sub", false, ChangeDirectory, "sub", EACCES,
         "ファイルへのアクセスが拒否されました.", "cannot open the folder '{files}/sub': Permission denied"},
        {"a drive without a medium", "sub", false, ChangeDirectory, "sub", ENOMEDIUM, "I/O エラー (21)",
         "cannot open the folder '{files}/sub': No medium found"},
        {"an icon file that cannot be opened", "good.ico", false, OpenForReading, "good.ico", EACCES,
         "ファイル {files}/good.ico は開けません.",
         "cannot open the icon file '{files}/good.ico': Permission denied"},
        {"an icon file that cannot be read", "good.ico", false, Read, "good.ico", EIO,
         "ストリームからの読み込みエラー.",
         "cannot read the icon file '{files}/good.ico': reading it failed or stopped before its end"},
        {"an icon file of three bytes", "three bytes.ico", false, std::nullopt, "", 0,
         "ストリームからの読み込みエラー.", "'{files}/three bytes.ico" + tooShort},
        {"a text file named .ico", "notes.ico", false, std::nullopt, "", 0, "アイコンイメージが不正です.",
         "'{files}/notes.ico' is not an icon file: its header does not say it holds icons (a cursor, or "
         "another "
         "kind of file)"},
        {"an icon file that holds no icon", "no icons.ico", false, std::nullopt, "", 0,
         "アイコンイメージが不正です.",
         "'{files}/no icons.ico' is a damaged icon file: it holds no icon, or an icon's directory entry or "
         "image "
         "does not fit in the file"},
        {"saving the icon of a library without icons", "empty.dll", true, std::nullopt, "", 0,
         "アイコンイメージが不正です.",
         "cannot save the icon to '{home}/tmp.ico': the program or library holds no icon"},
        {"saving where no file can be made", "green.exe", true, OpenForWriting, "tmp.ico", EROFS,
         "ファイル {home}/tmp.ico を作成できません.",
         "cannot save the icon to '{home}/tmp.ico': Read-only file system"},
        {"saving to a full disk", "green.exe", true, Write, "tmp.ico", ENOSPC,
         "ストリームへの書き込みエラー.",
         "cannot save the icon to '{home}/tmp.ico': writing it failed, and the file there before is kept: No "
         "space left on device"},
        {"a program file the window does not preview", "saver.scr", false, std::nullopt, "", 0, std::nullopt,
         "'{files}/saver.scr' is selected, but no icon is shown: only .ico, .exe and .dll files are "
         "previewed"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is a complete run with an application of its own, on the same prepared files.
        // The failed saves therefore must not leave anything behind that changes a later case.
        const auto [reports, errors] = run(c);
        std::vector<std::string> expectedReports;
        // A case without a box expects an empty list, which is not the same as a box with an empty
        // text.
        if (c.report) {
            // The folders are filled in first and the whole text then goes through localText, so
            // that it is compared in the form the box receives.
            expectedReports.push_back(messages::localText(withFolders(*c.report)));
        }
        EXPECT_EQ(reports, expectedReports);
        // Compared as a whole, so exactly one line must have been written; none, or a second one,
        // fails the case.
        EXPECT_EQ(errors, "quillbeck: " + withFolders(c.line) + "\n");
    }
}

// Every message the program has, in English, its file name or number in its place; a message
// that is none of them (a text of the system's own) stays as it is.
TEST(EnglishMeaningTest, EveryMessageHasOne) {
    struct MeaningCase {
        std::string message;
        std::string english;
    };
    // Messages with a variable part are built with withNumber or withPath, so the meaning has to
    // be found around it and the part carried over: 21 comes back in "input/output error 21". The
    // last three rows are not messages of the program. An empty text gets a wording of its own, a
    // system text is kept, and a newline in it becomes '?'.
    const MeaningCase cases[] = {
        {messages::localText(messages::kFileNotFound), "file or folder not found"},
        {messages::localText(messages::kInvalidFileName),
         "invalid file name: a part of the path is not a folder"},
        {messages::localText(messages::kTooManyOpenFiles), "too many open files"},
        {messages::localText(messages::kAccessDenied), "access denied"},
        {messages::localText(messages::kReadBeyondEnd), "read beyond the end of the file"},
        {messages::localText(messages::kDiskFull), "the disk is full"},
        {messages::localText(messages::kInvalidNumericInput), "the input is not a number"},
        {messages::withNumber(messages::kIoErrorFormat, 21), "input/output error 21"},
        {messages::withPath(messages::kCannotOpenFile, "/a/b c.ico"), "cannot open the file '/a/b c.ico'"},
        {messages::withPath(messages::kCannotCreateFile, "/home/u/tmp.ico"),
         "cannot create the file '/home/u/tmp.ico'"},
        {messages::localText(messages::kStreamReadError), "error reading a file"},
        {messages::localText(messages::kStreamWriteError), "error writing a file"},
        {messages::localText(messages::kInvalidIcon), "invalid icon image"},
        {messages::localText(messages::kInvalidBitmap), "invalid bitmap image"},
        {messages::localText(messages::kOutOfResources), "not enough system resources (memory)"},
        {messages::localText(messages::kCannotDrawOnCanvas), "cannot draw on the canvas"},
        {messages::withPath(messages::kResourceNotFound, "TFORM1"),
         "the program's resource 'TFORM1' is missing"},
        {"", "a failure without a message"},
        {"Cannot allocate memory", "Cannot allocate memory"},
        {"line\nbreak", "line?break"},
    };
    for (const MeaningCase& c : cases) {
        SCOPED_TRACE(c.english);
        EXPECT_EQ(platform::englishMeaning(c.message), c.english);
    }
}

// A failure that carries no explanation of its own is told by what its message means.
TEST(EnglishMeaningTest, AFailureWithoutExplanationIsToldByItsMessage) {
    EInvalidOperation plain(messages::localText(messages::kCannotDrawOnCanvas));
    EXPECT_EQ(platform::reportLine(plain), "cannot draw on the canvas");
    // The first explanation stays and the second changes nothing. Code further up that explains
    // the same exception again thus cannot hide the cause given closer to the failure.
    plain.explain("first");
    plain.explain("second");
    EXPECT_EQ(platform::reportLine(plain), "first");
}

}  // namespace
}  // namespace quillbeck
