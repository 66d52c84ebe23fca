#pragma once

#include "platform/files/Mounts.h"

#include <QImage>

// The small pictures the browsing controls draw beside their rows.
namespace quillbeck::pictures {

inline constexpr int kPictureSize = 16;

enum class Folder {
    Open,         // the root and the directories above the current one
    OpenCurrent,  // the current directory: an open folder, shaded
    Closed,       // a subdirectory
};

const QImage& folder(Folder kind);
const QImage& drive(platform::DriveKind kind);

}  // namespace quillbeck::pictures
