// The RTSP opening sequence (see RtspOpen.h).
#include <plexa_media/RtspOpen.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>

namespace media {

namespace {

// FFmpeg polls this during blocking calls, and a 1 aborts the call. The pointer is not checked, so
// it must never be null.
int InterruptOnStop(void *opaque) { return static_cast<std::atomic<bool> *>(opaque)->load() ? 1 : 0; }

} // namespace

void RtspVideo::Close()
{
    // Frees the decoder and nulls the pointer; a null one is accepted, so closing twice is
    // harmless.
    avcodec_free_context(&codec);
    if (format)
        avformat_close_input(&format);
    videoStream = -1;
}

bool IsRtspAddress(const std::string &url)
{
    if (url.size() <= 7)
        return false;
    std::string scheme = url.substr(0, 7);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "rtsp://";
}

std::string MaskAddressCredentials(const std::string &url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(url.find('/', start), url.size());
    const std::size_t at = url.rfind('@', end == std::string::npos ? url.size() : end);
    if (at == std::string::npos || at < start)
        return url;
    return url.substr(0, start) + "***" + url.substr(at);
}

int OpenRtspVideo(const std::string &url, std::atomic<bool> *stop, RtspVideo &video, bool rtspOnly)
{
    video.Close();
    if (rtspOnly && !IsRtspAddress(url))
        return -1;
    // Stands in for a null `stop`. It is static because the context keeps the pointer for later
    // reads; a caller's flag must likewise outlive the open stream.
    static std::atomic<bool> never{false};
    // Allocated here rather than by avformat_open_input, so that the interrupt callback already
    // works while connecting.
    video.format = avformat_alloc_context();
    if (!video.format)
        return -1;
    video.format->interrupt_callback.callback = &InterruptOnStop;
    video.format->interrupt_callback.opaque = stop ? stop : &never;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    av_dict_set(&options, "timeout", "20000000", 0); // the socket time-out, in microseconds
    if (rtspOnly)
        av_dict_set(&options, "protocol_whitelist", "rtsp,rtp,tcp,udp", 0);
    const int opened = avformat_open_input(&video.format, url.c_str(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (opened != 0) {
        video.format = nullptr; // freed by FFmpeg on failure
        return -1;
    }
    // From here on a failure leaves `video` partly filled; its next Close() or destructor frees
    // that.
    if (avformat_find_stream_info(video.format, nullptr) < 0)
        return -2;
    // The first video stream wins; later ones are ignored.
    for (unsigned i = 0; i < video.format->nb_streams; ++i)
        if (video.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            video.videoStream = static_cast<int>(i);
            break;
        }
    if (video.videoStream < 0)
        return -3;
    const AVCodecParameters *parameters = video.format->streams[video.videoStream]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (!decoder)
        return -4;
    video.codec = avcodec_alloc_context3(decoder);
    if (!video.codec || avcodec_parameters_to_context(video.codec, parameters) < 0 ||
        avcodec_open2(video.codec, decoder, nullptr) < 0)
        return -5;
    if (video.codec->width == 0 || video.codec->height == 0)
        return -6;
    return 1;
}

} // namespace media
