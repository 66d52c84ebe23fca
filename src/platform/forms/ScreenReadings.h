#pragma once

namespace quillbeck::platform {

// Makes the screen facts (platform/graphics/ScreenFacts.h) come from Qt's primary screen, once
// the application has one.
void readScreenFactsFromQt();

}  // namespace quillbeck::platform
