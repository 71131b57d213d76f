#include "WorkerService.h"

// markwell-worker: decodes, stamps and writes images for the program, one request at a
// time, so that a file that crashes or hangs a decoder costs only itself.
int main(int argc, char *argv[])
{
    return markwell::runWorkerService(argc, argv);
}
