#pragma once

#include "browsing/DirectoryListBox.h"
#include "browsing/DriveComboBox.h"
#include "browsing/FileListBox.h"
#include "platform/forms/TCheckBox.h"
#include "platform/forms/TForm.h"
#include "platform/forms/TImage.h"
#include "platform/forms/TLabel.h"

namespace quillbeck {

// The program's one window. Its layout is the definition TFORM1; the fields and handlers
// below are bound to it by name while it is read.
class TForm1 : public TForm {
    Q_OBJECT
    Q_PROPERTY(quillbeck::TImage* Image1 MEMBER Image1)
    Q_PROPERTY(quillbeck::TDriveComboBox* DriveComboBox1 MEMBER DriveComboBox1)
    Q_PROPERTY(quillbeck::TDirectoryListBox* DirectoryListBox1 MEMBER DirectoryListBox1)
    Q_PROPERTY(quillbeck::TFileListBox* FileListBox1 MEMBER FileListBox1)
    Q_PROPERTY(quillbeck::TLabel* Label1 MEMBER Label1)
    Q_PROPERTY(quillbeck::TLabel* Label2 MEMBER Label2)
    Q_PROPERTY(quillbeck::TLabel* Label3 MEMBER Label3)
    Q_PROPERTY(quillbeck::TLabel* Label4 MEMBER Label4)
    Q_PROPERTY(quillbeck::TLabel* Label5 MEMBER Label5)
    Q_PROPERTY(quillbeck::TCheckBox* CheckBox1 MEMBER CheckBox1)

public:
    TImage* Image1 = nullptr;
    TDriveComboBox* DriveComboBox1 = nullptr;
    TDirectoryListBox* DirectoryListBox1 = nullptr;
    TFileListBox* FileListBox1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TCheckBox* CheckBox1 = nullptr;

    explicit TForm1(TApplication* Owner);

    Q_INVOKABLE void FileListBox1Click(QObject* Sender);
    Q_INVOKABLE void FormActivate(QObject* Sender);

private:
    void showSelectedFile();
};

// The one window, once the application has begun to create it.
extern TForm1* Form1;

}  // namespace quillbeck
