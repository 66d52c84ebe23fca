#pragma once

#include <functional>
#include <string_view>

namespace quillbeck::platform {

// The file-system operations whose failures the program reports.
enum class FileOperation { ChangeDirectory, ListDirectory, OpenForReading, OpenForWriting, Write, Read };

// A seam for tests: while a ScopedFileFault lives, the layer asks it before each operation and,
// when it answers with an errno value other than 0, fails the operation with that value as the
// system would have. Tests run as root in CI, where permissions deny nothing; this is how
// "access denied" or "no medium" are reached there.
using FileFaultRule = std::function<int(FileOperation, std::string_view path)>;

class ScopedFileFault {
public:
    explicit ScopedFileFault(FileFaultRule rule);
    ~ScopedFileFault();
    ScopedFileFault(const ScopedFileFault&) = delete;
    ScopedFileFault& operator=(const ScopedFileFault&) = delete;

private:
    FileFaultRule previous_;
};

// The errno value a test asked for this operation, or 0 to go ahead for real.
int injectedFileFault(FileOperation operation, std::string_view path);

}  // namespace quillbeck::platform
