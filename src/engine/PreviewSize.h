#pragma once

#include <QSize>

namespace markwell {

// The size a whole image is scaled to for the pane: its longer side (the height for a
// square) fills the pane in its own direction and the other follows in proportion,
// quotient first, in extended precision, truncated toward zero. The other side is not
// fitted, so it may exceed the pane, and small images are enlarged.
QSize previewSize(QSize image, QSize pane);

} // namespace markwell
