#pragma once

#include <IL/il.h>

#include <QSize>

#include <mutex>

namespace markwell {

// DevIL keeps its state (the bound image, the JPEG quality, its image names) per
// process. Every user of the library holds this lock for as long as it works with it.
// The program itself never decodes a user's file: that happens in markwell-worker,
// one request at a time, and in tests.
std::unique_lock<std::timed_mutex> lockImageLibrary();

// ilInit on construction, ilShutDown on destruction. Hold the lock around it.
class ImageLibrarySession
{
public:
    ImageLibrarySession();
    ~ImageLibrarySession();
    ImageLibrarySession(const ImageLibrarySession &) = delete;
    ImageLibrarySession &operator=(const ImageLibrarySession &) = delete;
};

// One DevIL image name, generated on construction and deleted on destruction.
class DevilImage
{
public:
    DevilImage();
    ~DevilImage();
    DevilImage(const DevilImage &) = delete;
    DevilImage &operator=(const DevilImage &) = delete;

    ILuint name() const { return m_name; }
    void bind() const;
    // Size of this image; binds it.
    QSize size() const;

private:
    ILuint m_name = 0;
};

} // namespace markwell
