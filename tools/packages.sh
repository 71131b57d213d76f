# The Debian packages the build and the tests need, in one place for every script.
# Sourced (not run) by build.sh, the benchmarks and the fuzzing script.
build_packages="cmake make g++ pkg-config qt6-base-dev libdevil-dev libjpeg-dev libpng-dev libdeflate-dev zlib1g-dev libtiff-dev libwebp-dev libheif-dev libjxl-dev libexiv2-dev liblcms2-dev fonts-wqy-microhei"
test_packages="imagemagick libjpeg-turbo-progs webp libheif-examples libjxl-tools parallel"
