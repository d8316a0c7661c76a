// Test support of the GB28181 plug-in tests (see PreviewTestHost.h).
#include "PreviewTestHost.h"

#include <cstring>

namespace gbtest {

// Runs on the caller's thread and copies what the tests look at, so nothing keeps the image after
// the return. A null image is skipped and not counted.
int CopyingEvent::OnVideoImage(int /*kind*/, IVideoImage *image, int /*header*/)
{
    if (!image)
        return 0;
    CopiedImage copy;
    const std::uint8_t *data = image->GetData();
    const std::int32_t length = image->GetDataLength();
    // An image with null data or no length is still recorded, with empty bytes, so Count includes
    // it.
    if (data && length > 0)
        copy.bytes.assign(data, data + length);
    const auto *desc = reinterpret_cast<const std::uint8_t *>(image->GetDescriptor());
    // The descriptor must hold at least 68 bytes, since the last word read starts at byte 64.
    std::memcpy(&copy.formatWord, desc, 4);
    std::memcpy(&copy.word12, desc + 12, 4);
    std::memcpy(&copy.keyWord, desc + 64, 4);
    {
        std::lock_guard lk(m_lock);
        m_images.push_back(std::move(copy));
    }
    // OnMessage notifies the same condition variable, so waiters must test their own condition
    // again, as WaitCount does.
    m_cv.notify_all();
    return 0;
}

std::vector<CopiedImage> CopyingEvent::Images() const
{
    std::lock_guard lk(m_lock);
    return m_images;
}

std::size_t CopyingEvent::Count() const
{
    std::lock_guard lk(m_lock);
    return m_images.size();
}

// Counts images since construction, because the list only grows. It returns true at once if n are
// already there, and false on timeout.
bool CopyingEvent::WaitCount(std::size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock lk(m_lock);
    return m_cv.wait_for(lk, timeout, [&] { return m_images.size() >= n; });
}

PreviewTestHost::PreviewTestHost(const std::filesystem::path &library)
{
    plexa::os::LoadResult r = plexa::os::LoadCheckedLibrary(
        library, {previewapi::kInit, previewapi::kUninit, previewapi::kName, previewapi::kCreatePreview,
                  previewapi::kDestroyPreview});
    // After a refusal the bound functions stay null, so a caller checks Loaded before calling
    // Init, Names or Create.
    if (!r.library) {
        m_error = std::string(plexa::os::LoadRefusalText(r.refusal)) + ": " + r.detail;
        return;
    }
    m_library = std::move(r.library);
    m_init = m_library->Function<Dll_Protocal_Init_t>(previewapi::kInit);
    m_uninit = m_library->Function<Dll_Protocal_Uninit_t>(previewapi::kUninit);
    m_name = m_library->Function<Dll_Protocal_Name_t>(previewapi::kName);
    m_create = m_library->Function<Dll_Protocal_CreatePreviewInstance_t>(previewapi::kCreatePreview);
    m_destroy = m_library->Function<Dll_Protocal_DestroyPreview_t>(previewapi::kDestroyPreview);
}

PreviewTestHost::~PreviewTestHost() { Unload(); }

std::list<std::wstring> PreviewTestHost::Names()
{
    std::list<std::wstring> names;
    m_name(&names);
    return names;
}

// The bound pointers keep their old values, so nothing may be called through them afterwards. The
// destructor calls this again, which does nothing on an empty pointer.
void PreviewTestHost::Unload() { m_library.reset(); }

std::filesystem::path PreviewPluginPath()
{
    return std::filesystem::path(PLEXA_RUNTIME_DIR) / "plugins" / "QSV_GB28181Preview_Protocal.so";
}

PREVIEW_SIGNAL_RECORD SignalRecord(const std::wstring &platform, const std::wstring &channel, int servicePort,
                                   const std::wstring &gbip)
{
    PREVIEW_SIGNAL_RECORD r;
    r.oid = L"GB28181.RT_SIGNAL." + platform + L"." + channel;
    r.ownModel = L"GB28181";
    // An empty gbip leaves the key out entirely instead of storing an empty value.
    if (!gbip.empty())
        r.params[L"GBIP"] = gbip;
    r.params[L"GBSrvPort"] = std::to_wstring(servicePort);
    return r;
}

// The iterator's own descriptor is counted too, so compare two results instead of relying on one
// absolute number.
std::size_t OpenDescriptors()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

std::size_t ThreadCount()
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

} // namespace gbtest
