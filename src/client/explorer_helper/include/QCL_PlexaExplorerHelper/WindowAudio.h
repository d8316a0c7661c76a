// A wall window's audio parameters in the flat form the wall view needs, and
// the sibling client program started for a signal.
//
// The sibling client "KorbClient" is not one of this system's programs; it
// is looked for beside the running program only, and started with the
// signal's address (host[:port], checked) as its one argument, inheriting
// only the standard streams.
#pragma once

#include <QSV_ResourceRecords/ResourceBase.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <platform/export.h>

#include <cstdint>
#include <memory>
#include <string>

struct AudioValue_t {
    std::int32_t defaultVolume = 0;
    std::int32_t minVolume = 0;
    std::int32_t maxVolume = 0;
    std::int32_t volume = 0;
};

// param.oid: "AudioPlay", "AudioOutSilence" or "AudioOutVolume". True when
// the master accepted it (3000 ms).
PLEXA_API bool setAudioParam(const std::wstring &wallId, const unsigned handle, const DEVICE_OPTION_VALUE &param);
// False (outputs at their start values: flags false, mute 3) when the
// parameters could not be read.
PLEXA_API bool getAudioParam(const std::wstring &wallId, const unsigned handle, bool &hasAudio, bool &playKnown,
                             bool &muteKnown, bool &play, int &mute, AudioValue_t &volume);

// The sibling client's path, empty when it is not there.
PLEXA_API std::wstring GetKorbClientFile();
// The signal's network address ("command" for a platform channel, else
// "M.IPAddr"); never for an application signal. out may be null.
PLEXA_API bool GetSignalIpAddr(std::shared_ptr<TVK_RESOURCE> signal, std::wstring *out);
// False when the program or the address is missing, the address is not
// host[:port], or the start failed.
PLEXA_API bool StartKorbClient(const std::shared_ptr<TVK_RESOURCE> &signal);
// Where the sibling client is looked for (tests; default: the program's
// folder).
PLEXA_API void SetSiblingClientFolderForTest(const std::wstring &folder);
