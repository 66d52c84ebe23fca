#include "main_window/Quillbeck1.h"

#include "icons/ExtractIconEx.h"
#include "icons/TIcon.h"
#include "main_window/BrowsingControls.h"
#include "main_window/FileExtension.h"
#include "main_window/PreviewDescription.h"
#include "main_window/PreviewRendering.h"
#include "main_window/SaveTarget.h"
#include "platform/files/FileAccess.h"
#include "platform/forms/ControlBounds.h"
#include "platform/forms/FileWaits.h"
#include "platform/graphics/TBitmap.h"
#include "platform/system/Diagnostics.h"
#include "platform/system/Exceptions.h"
#include "platform/system/KernelVersion.h"
#include "platform/system/SystemErrorText.h"
#include "platform/text/Messages.h"
#include "platform/text/Text.h"

#include <new>
#include <string>

// At global scope: the resource's initialiser is declared where this is called.
static void registerCompiledResources() {
    Q_INIT_RESOURCE(Quillbeck1);
}

namespace quillbeck {

TForm1* Form1 = nullptr;

namespace {
constexpr int kPreviewLeft = 24;
constexpr int kPreviewTop = 340;
constexpr const char* kVersionSeparator = " . ";

void setPreviewVisible(TForm1& form, bool visible) {
    form.Image1->setVisible(visible);
    form.Label1->setVisible(visible);
    form.Label2->setVisible(visible);
    form.Label3->setVisible(visible);
}

// The work bitmap is sized from what the icon reports before it has made its handle: the
// system icon size for both kinds of file.
void sizeWorkBitmap(TBitmap& workBitmap, const TIcon& icon) {
    workBitmap.setWidth(icon.width() + 1);
    workBitmap.setHeight(icon.height() + 1);
}
// The extraction gives no icon for a file it cannot read and says nothing more; a file whose
// file system did not answer is not the file's fault, and standard error says so.
void tellIfUnanswered(const platform::UnansweredFileCalls& unanswered, const std::string& path) {
    if (const int failure = unanswered.failure(); failure != 0) {
        platform::writeDiagnostic(platform::quotedName(path) +
                                  " shows no icon: its file system did not answer in time (" +
                                  platform::systemErrorText(failure) + ")");
    }
}
}  // namespace

TForm1::TForm1(TApplication* Owner) : TForm(Owner) {
    registerCompiledResources();
    registerBrowsingControls();
    // A share whose server has gone away holds every call on it: the window must not wait with it.
    platform::keepWindowsAnsweringWhileFilesWait();
}

void TForm1::FileListBox1Click(QObject*) {
    // Running out of memory anywhere in the selection is reported as the icon's other resource
    // failures are, with the system's words for it, and the window goes on.
    try {
        showSelectedFile();
    } catch (const std::bad_alloc&) {
        throw EOutOfResources(messages::localText(messages::kOutOfResources));
    }
}

void TForm1::showSelectedFile() {
    const std::string path = FileListBox1->fileName();
    const std::string extension = text::lowerCase(extensionOf(path));
    if (!isPreviewed(extension)) {
        setPreviewVisible(*this, false);
        return;
    }
    setPreviewVisible(*this, true);

    TBitmap workBitmap;
    TIcon icon;
    platform::IconHandle iconHandle = platform::kNoIcon;
    if (extension == kIconFileExtension) {
        icon.loadFromFile(path);
        sizeWorkBitmap(workBitmap, icon);
        iconHandle = icon.handle();
        drawIntoPreview(workBitmap, iconHandle, *Image1);
    } else {
        const platform::UnansweredFileCalls unanswered;
        ExtractIconExA(path, 0, &iconHandle, nullptr, 1);
        tellIfUnanswered(unanswered, path);
        icon.assignHandle(iconHandle);
        sizeWorkBitmap(workBitmap, icon);
        drawIntoPreview(workBitmap, iconHandle, *Image1);
        if (CheckBox1->checked()) {
            saveIconOf(icon, path);
        }
    }
    Label1->setCaption(std::to_string(icon.width()));
    Label2->setCaption(std::to_string(icon.height()));
    Image1->setAccessibleDescription(
        previewDescription(Label3->caption(), Label1->caption(), Label2->caption(), path));
    platform::destroyIcon(icon.detachHandle());
}

void TForm1::FormActivate(QObject*) {
    platform::OSVERSIONINFOA versionInfo;
    versionInfo.dwOSVersionInfoSize = platform::kVersionInfoSize;
    platform::GetVersionExA(versionInfo);
    const std::string versionText = std::to_string(versionInfo.dwMajorVersion) + kVersionSeparator +
                                    std::to_string(versionInfo.dwMinorVersion);
    Label5->setCaption(versionText);

    platform::setWidth(*Image1, kPreviewSize);
    platform::setHeight(*Image1, kPreviewSize);
    platform::setTop(*Image1, kPreviewTop);
    platform::setLeft(*Image1, kPreviewLeft);

    Image1->hide();
    Label1->hide();
    Label2->hide();
    Label3->hide();
}

}  // namespace quillbeck

// moc's code for the class, compiled here rather than in a file of its own (see
// cmake/CompiledTargets.cmake).
#include "moc_Quillbeck1.cpp"  // NOLINT(bugprone-suspicious-include)
