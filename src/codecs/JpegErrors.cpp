#include "JpegErrors.h"

namespace markwell {

namespace {

extern "C" void jumpOnJpegError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrorManager *>(info->err)->jump, 1);
}

// A file cut short or a bad marker: such a file counts as not loaded.
extern "C" void noteJpegWarning(j_common_ptr info, int level)
{
    auto *errors = reinterpret_cast<JpegErrorManager *>(info->err);
    if (level >= 0 || errors->warned)
        return;
    errors->warned = true;
    errors->base.format_message(info, errors->warning);
}

extern "C" void stayQuiet(j_common_ptr) {}

} // namespace

void useJpegErrorManager(jpeg_common_struct *object, JpegErrorManager &errors)
{
    object->err = jpeg_std_error(&errors.base);
    errors.base.error_exit = jumpOnJpegError;
    errors.base.emit_message = noteJpegWarning;
    errors.base.output_message = stayQuiet;
}

} // namespace markwell
