#pragma once

#include <string>
#include <string_view>

// The program's message texts, as the user reads them. They are written here in UTF-8;
// localText() turns them into the system code page before they become an exception's message.
namespace quillbeck::messages {

inline constexpr std::string_view kFileNotFound = "ファイルが見つかりません";
inline constexpr std::string_view kInvalidFileName = "不正なファイル名です";
inline constexpr std::string_view kTooManyOpenFiles = "オープンしたファイルが多すぎます";
inline constexpr std::string_view kAccessDenied = "ファイルへのアクセスが拒否されました";
inline constexpr std::string_view kReadBeyondEnd = "ファイルの末尾以降を読み込みました";
inline constexpr std::string_view kDiskFull = "ディスクがいっぱいです";
inline constexpr std::string_view kInvalidNumericInput = "入力値が数値ではありません";
inline constexpr std::string_view kIoErrorFormat = "I/O エラー (%d)";

inline constexpr std::string_view kCannotOpenFile = "ファイル %s は開けません";
inline constexpr std::string_view kCannotCreateFile = "ファイル %s を作成できません";
inline constexpr std::string_view kStreamReadError = "ストリームからの読み込みエラー";
inline constexpr std::string_view kStreamWriteError = "ストリームへの書き込みエラー";
inline constexpr std::string_view kInvalidIcon = "アイコンイメージが不正です";
inline constexpr std::string_view kInvalidBitmap = "ビットマップイメージが不正です";
inline constexpr std::string_view kOutOfResources = "システム リソースが足りません";
inline constexpr std::string_view kCannotDrawOnCanvas = "Canvas に対する描画ができません";
inline constexpr std::string_view kResourceNotFound = "リソース %s が見つかりません";

// The message in the system code page.
std::string localText(std::string_view utf8Message);
// The message with its one %s replaced by a path (bytes, inserted as they are).
std::string withPath(std::string_view utf8Template, std::string_view path);
// The message with its one %d replaced by a decimal number.
std::string withNumber(std::string_view utf8Template, long long number);

}  // namespace quillbeck::messages
