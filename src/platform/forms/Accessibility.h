#pragma once

// What the layer's controls tell assistive technology (a screen reader on the AT-SPI bus) where
// Qt's own description of a plain widget would say nothing useful: a window made from a
// definition is a frame named by its caption, an image control is an image, a label that is
// hidden on screen reads out nothing, and a drop-down list given a name is called by it.
namespace quillbeck::platform {

// Makes the layer's descriptions known to Qt; once per process, before any window is shown.
void installAccessibility();

}  // namespace quillbeck::platform
