/*
 * Holds one process-wide rule that each scoped fault replaces and, on ending, puts back, so nested
 * scopes must end in reverse order; an empty rule answers 0 for every operation.
 */
#include "platform/files/FileFaults.h"

namespace quillbeck::platform {

namespace {
FileFaultRule& currentRule() {
    static FileFaultRule rule;
    return rule;
}
}  // namespace

ScopedFileFault::ScopedFileFault(FileFaultRule rule) : previous_(std::move(currentRule())) {
    currentRule() = std::move(rule);
}

ScopedFileFault::~ScopedFileFault() {
    currentRule() = std::move(previous_);
}

int injectedFileFault(FileOperation operation, std::string_view path) {
    const FileFaultRule& rule = currentRule();
    return rule ? rule(operation, path) : 0;
}

}  // namespace quillbeck::platform
