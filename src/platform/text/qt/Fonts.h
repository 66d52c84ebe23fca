#pragma once

#include <QFont>

namespace quillbeck::platform {

// The Japanese font the windows were designed with is not on Linux; Ume P Gothic takes its
// place: like the designed font its ascent plus descent is one em, so a line of text measures
// the font's pixel size and a window laid out for the designed font needs no rescaling. Called
// before any font of that name is made; calling again is free.
void installFontSubstitutes();

// A font height as the definitions give it: negative for a character height (the em) in
// pixels, positive for a cell height that includes the internal leading.
int fontHeight(const QFont& font, int pixelsPerInch);
// Qt has no cell-height fonts; a positive height is taken as the em, which is close for the
// fonts in use, whose internal leading is small. A height of 0 leaves the size as it is.
void setFontHeight(QFont& font, int height);

}  // namespace quillbeck::platform
