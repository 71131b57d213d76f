#pragma once

#include "StampSettings.h"

#include <QByteArray>
#include <QByteArrayView>

namespace markwell {

// Settings that came after the configuration file's original fields are stored after
// the configuration name, in a trailer: a mark, then records that each carry a tag and
// their length, so that a reader passes over records it does not know, and a reader
// that predates the trailer stops before it.

// The trailer for `settings`; empty when every newer setting has its default, so that
// such a file is written exactly as before.
QByteArray encodeConfigTrailer(const StampSettings &settings);

// The output format for the configuration's original field: a format that came later
// is stored in the trailer, and the field holds the nearest format an older reader
// knows, so that it still writes results of a kind.
OutputFormat formatForOlderReaders(const StampSettings &settings);

// Whether `bytes` (all that follows the configuration name) begin a trailer.
bool startsConfigTrailer(QByteArrayView bytes);

// Reads a trailer into `settings`. False when it is cut short or a record it knows is
// malformed; `settings` is then unchanged.
bool decodeConfigTrailer(QByteArrayView bytes, StampSettings &settings);

} // namespace markwell
