// The GB28181 lower-platform file "GB28181PlatformDevice.xml": one "item"
// per lower platform (a V3RD_RESOURCE_SERVER record) under
// result/GB28181PlatformDevice, read when the GB28181 page starts or cancels
// and written whole when it saves.
//
// The page edits the records whose model is exactly "GB28181". Every other
// item (another model, such as "Gb28181", which the GB28181 service reads
// all the same) is kept as it stands and written back in its place, so a
// save never drops what the page does not show. Writes go to a temporary
// file renamed over the old one, so the service never reads a torn file.
//
// The platforms' digest passwords ("Password" of the records) are secrets:
// the file is written 0600 (given to the services' user when root makes
// it) and each password stored in secret-box form ("enc1:") under the
// machine key beside the file, as the master password is; a password
// written in clear by an older manager is read as it stands.
#pragma once

#include <QSV_ResourceRecords/ResourceRecords.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace svcmgr::gb {

using PlatformPtr = std::shared_ptr<V3RD_RESOURCE_SERVER>;
using PlatformList = std::vector<PlatformPtr>;

inline constexpr const wchar_t *kModel = L"GB28181";

class PlatformFile {
public:
    explicit PlatformFile(std::wstring path);
    PlatformFile(const PlatformFile &) = delete;
    PlatformFile &operator=(const PlatformFile &) = delete;
    ~PlatformFile();

    const std::wstring &Path() const { return path_; }
    // The machine key beside the file.
    std::wstring KeyPath() const;

    // The GB28181 platforms of the file, in file order, as new records; the
    // other items are remembered for Write. A missing or damaged file gives
    // none (and nothing remembered). The file is never changed by a read.
    PlatformList Load();

    // Writes the whole file: the list's records in order, with the items
    // kept by the last Load at their places, their passwords protected.
    // False when it or the machine key cannot be written (the old file then
    // stays).
    bool Write(const std::vector<V3RD_RESOURCE_SERVER> &platforms) const;

    // The document Write would store (UTF-8, tab-indented, declaration
    // version 1.0 without encoding), the passwords as given.
    std::string Build(const std::vector<V3RD_RESOURCE_SERVER> &platforms) const;

private:
    struct Kept;
    std::wstring path_;
    std::vector<Kept> kept_;
};

// The catalogue resources the master refused of each lower platform in the
// GB28181 service's run, by SubID, as the service writes them ("refused" of
// the items of result/GB28181PlatformState in `path`); a platform with none
// refused is absent. A missing or damaged file gives none.
std::map<std::wstring, std::size_t> LoadRefusedBySubId(const std::wstring &path);

} // namespace svcmgr::gb
