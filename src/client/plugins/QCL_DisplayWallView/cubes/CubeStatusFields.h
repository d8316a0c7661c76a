// What the status and version dialogs of cubes share: the query key each
// kind of cube is asked with, the expansion of the packed readings of RaVond
// controllers and their interface boards into named rows, and the texts a
// row is shown with (a row's key and value are language keys when the
// language holds them).
//
// Any thread once the language is loaded.
#pragma once

#include <QCL_PlexaProtocolHelper/RequestRecords.h>

#include <list>
#include <string>

namespace wallview::cubes {

enum class CubeKind { Plain, RaVond, RaVondInterface };

// The kind a dialog asks with: the interface board only of a RaVond cube.
CubeKind KindOf(bool ravond, bool interfaceBoard);
// True when a cube's control string names a RaVond controller.
bool IsRaVondControl(const std::wstring &ctrlString);

// "Status"/"Version", "raVond-Status"/"Ravond-Version",
// "raVondInterface-Status"/"raVondInterface-Version".
std::wstring StatusKeyOf(CubeKind kind);
std::wstring VersionKeyOf(CubeKind kind);

// Rewrite the answer in place: every packed entry (key compared without
// regard to case) is removed and its rows are appended to its device's list.
// `unknownPowerEmpty`: a power state outside 0 to 3 reads as an empty text
// instead of "nodata" (the all-cubes grid draws empty cells on red).
void ExpandCubeStatus(std::list<DEVICE_OPTION_ITEM> &answer, bool unknownPowerEmpty = false);
void ExpandInterfaceStatus(std::list<DEVICE_OPTION_ITEM> &answer);
void ExpandInterfaceVersion(std::list<DEVICE_OPTION_ITEM> &answer);
// The expansion the kind and query call for (none for a plain cube).
void ExpandAnswer(std::list<DEVICE_OPTION_ITEM> &answer, CubeKind kind, bool statusQuery);

// Texts of the power states (language texts, or the literal "nodata").
std::wstring CubePowerState2Str(int state);
std::wstring InterfacePowerGood2Str(int state);

// A row as it is shown: the language text of its key / value, or the text
// itself when the language has none.
std::wstring ShownText(const std::wstring &keyOrValue);
// A row's value as it is shown: numbers as they are, else ShownText.
std::wstring ShownValue(const std::wstring &value);

// The rows of the first device of an answer as they are shown (rows with an
// empty key left out).
std::list<DEVICE_OPTION_VALUE> ShownRows(const std::list<DEVICE_OPTION_ITEM> &answer);

} // namespace wallview::cubes
