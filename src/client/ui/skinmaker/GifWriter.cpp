// Animated GIF writer over giflib with a fixed 6x6x6 colour cube palette.
#include "GifWriter.h"

#include <gif_lib.h>

#include <QFile>

namespace skinmaker {

namespace {

// Rounds each channel to a level from 0 to 5 and joins them as a base-6 number, at most 215. For
// (0, 100, 200) the levels are 0, 2 and 4, giving index 16, whose palette colour is (0, 102, 204).
int CubeIndex(QRgb c)
{
    auto level = [](int v) { return (v * 5 + 127) / 255; };
    return level(qRed(c)) * 36 + level(qGreen(c)) * 6 + level(qBlue(c));
}

} // namespace

bool WriteGif(const QString &path, const std::vector<QImage> &frames, const std::vector<int> &delays)
{
    if (frames.empty())
        return false;
    // The first frame sets the size for the whole file. Later frames are read row by row with this
    // w and h, so they must not be smaller.
    const int w = frames[0].width(), h = frames[0].height();
    int error = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!gif)
        return false;
    GifColorType colours[256] = {};
    // The inverse of CubeIndex, so both must change together. Entries 216 to 255 stay black and
    // unused; the map is still made with 256 because giflib wants a power of two.
    for (int i = 0; i < 216; ++i) {
        colours[i].Red = static_cast<GifByteType>((i / 36) * 51);
        colours[i].Green = static_cast<GifByteType>(((i / 6) % 6) * 51);
        colours[i].Blue = static_cast<GifByteType>((i % 6) * 51);
    }
    ColorMapObject *map = GifMakeMapObject(256, colours);
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK;
    EGifSetGifVersion(gif, true);
    // Loop for ever (NETSCAPE2.0 application extension).
    static const GifByteType netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block 1 with a 16-bit repeat count of 0, which stands for no limit.
    static const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof netscape, netscape) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    std::vector<GifPixelType> line(static_cast<std::size_t>(w));
    for (std::size_t f = 0; ok && f < frames.size(); ++f) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        // Frames beyond the end of delays are shown for a tenth of a second.
        gcb.DelayTime = f < delays.size() ? delays[f] : 10;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        // The control block applies to the image that follows it, so it has to be written first.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
        // Guarantees 32-bit pixels for the QRgb cast below; transparency is not carried over.
        const QImage img = frames[f].convertToFormat(QImage::Format_RGB32);
        for (int y = 0; ok && y < h; ++y) {
            const QRgb *src = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = 0; x < w; ++x)
                line[static_cast<std::size_t>(x)] = static_cast<GifPixelType>(CubeIndex(src[x]));
            ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
        }
    }
    GifFreeMapObject(map);
    // Closing runs after a failed write too, as it releases gif, and its own failure also makes
    // the result false.
    if (EGifCloseFile(gif, &error) != GIF_OK)
        ok = false;
    return ok;
}

} // namespace skinmaker
