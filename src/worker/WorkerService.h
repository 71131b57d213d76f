#pragma once

namespace markwell {

// The worker's side: answers the program's requests on standard input and output
// until its input ends. Sets up the process first: its memory limit, no core files,
// and no reaction to the terminal's signals, which are the program's to handle.
int runWorkerService(int argc, char **argv);

} // namespace markwell
