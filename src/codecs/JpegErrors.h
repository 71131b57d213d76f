#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace markwell {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps
// back to the setjmp of the function that made the call. The functions that set a jump
// point create no C++ objects after it, so the jump skips no destructor.
struct JpegErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned = false;                // a warning means damaged data: libjpeg would fill in grey and go on
    char warning[JMSG_LENGTH_MAX] = {}; // the first warning's text
};

// Points `object` at `errors`: fatal errors jump, warnings are noted, nothing is
// printed. Several objects may share one manager.
void useJpegErrorManager(jpeg_common_struct *object, JpegErrorManager &errors);

} // namespace markwell
