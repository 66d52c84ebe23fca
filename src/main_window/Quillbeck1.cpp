#include "main_window/Quillbeck1.h"

#include "main_window/BrowsingControls.h"
#include "platform/ControlBounds.h"
#include "platform/KernelVersion.h"

#include <string>

// At global scope: the resource's initialiser is declared where this is called.
static void registerCompiledResources() {
    Q_INIT_RESOURCE(Quillbeck1);
}

namespace quillbeck {

TForm1* Form1 = nullptr;

namespace {
constexpr int kPreviewSize = 70;
constexpr int kPreviewLeft = 24;
constexpr int kPreviewTop = 340;
constexpr const char* kVersionSeparator = " . ";
}  // namespace

TForm1::TForm1(TApplication* Owner) : TForm(Owner) {
    registerCompiledResources();
    registerBrowsingControls();
}

void TForm1::FileListBox1Click(QObject*) {}

void TForm1::FormActivate(QObject*) {
    platform::OSVERSIONINFOA versionInfo;
    versionInfo.dwOSVersionInfoSize = platform::kVersionInfoSize;
    platform::GetVersionExA(versionInfo);
    const std::string versionText =
        std::to_string(versionInfo.dwMajorVersion) + kVersionSeparator + std::to_string(versionInfo.dwMinorVersion);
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
