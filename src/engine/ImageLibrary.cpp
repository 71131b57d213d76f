#include "ImageLibrary.h"

#include <IL/ilu.h>

namespace markwell {

namespace {

std::timed_mutex &libraryMutex()
{
    static std::timed_mutex mutex;
    return mutex;
}

} // namespace

std::unique_lock<std::timed_mutex> lockImageLibrary()
{
    return std::unique_lock<std::timed_mutex>(libraryMutex());
}

ImageLibrarySession::ImageLibrarySession()
{
    ilInit();
    iluInit();
    // Every loader hands its rows over top row first, so the rest of the engine never
    // has to think about the file's own row order. ilInit resets the states, so this
    // comes after it.
    ilEnable(IL_ORIGIN_SET);
    ilOriginFunc(IL_ORIGIN_UPPER_LEFT);
}

ImageLibrarySession::~ImageLibrarySession()
{
    ilShutDown();
}

DevilImage::DevilImage()
{
    ilGenImages(1, &m_name);
}

DevilImage::~DevilImage()
{
    if (m_name != 0)
        ilDeleteImages(1, &m_name);
}

void DevilImage::bind() const
{
    ilBindImage(m_name);
}

QSize DevilImage::size() const
{
    bind();
    return {ilGetInteger(IL_IMAGE_WIDTH), ilGetInteger(IL_IMAGE_HEIGHT)};
}

} // namespace markwell
