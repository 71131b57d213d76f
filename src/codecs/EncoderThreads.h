#pragma once

namespace markwell {

// How many threads the writers may use for one image. By default one per core this
// process may run on; a process that shares the machine with others encoding at the
// same time (one worker of several in a run) is given its share, so that the cores are
// not asked for many times over and every idle compressor does not hold its buffers.
int encoderThreads();
// 0 goes back to one per core.
void setEncoderThreads(int threads);

} // namespace markwell
