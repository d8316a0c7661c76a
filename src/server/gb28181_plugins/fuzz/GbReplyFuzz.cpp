// libFuzzer entry for the GB28181 PTZ client's reply cutting: the byte
// stream reaches it in the pieces a socket might deliver (the unconsumed
// tail presented again, as the network layer does). The first byte picks
// the pieces.
//
// Checked: a cut never takes more than it was given; a refusal (-1) ends
// the stream as the closed connection would. Every frame cut is also read
// as the decoder and preview links read the service's answers: a success
// has no reason, a failure always one.
#include "PtzClient.h"
#include "ServiceAnswers.h"

#include "FuzzSupport.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using fuzzsupport::Check;
    if (size < 1)
        return 0;
    static const auto client = gblink::CGB28181PtzClient::Create(nullptr, nullptr);
    fuzzsupport::Chunker chunks(data[0]);
    std::basic_string<std::uint8_t> presented;
    for (std::size_t at = 1; at < size;) {
        const std::size_t k = chunks.Next(size - at);
        presented.append(data + at, k);
        at += k;
        const int taken = client->OnSocketData(presented.data(), presented.size());
        const long cut = gblink::CutAnswerFrames(presented.data(), presented.size(), gblink::kMaxAnswerBody,
                                                 [](gblink::AnswerFrame &&frame) {
                                                     const gblink::ServiceAnswer a = gblink::ReadServiceAnswer(frame.body);
                                                     Check(a.Succeeded() == a.reason.empty(),
                                                           "a failure says why, a success says nothing");
                                                 });
        Check(cut == taken, "the links cut alike");
        if (taken < 0)
            return 0;
        Check(std::size_t(taken) <= presented.size(), "no more taken than given");
        presented.erase(0, std::size_t(taken));
    }
    return 0;
}
