// What the GB28181 plug-in tests share: an IPluginEvent that copies every
// image it gets, and the test preview host, which loads the preview plug-in
// through the checked loader, binds its exports by name as the preview
// service does, and gives each instance such an event.
#pragma once

#include <QSV_VideoImage/PreviewPluginApi.h>
#include <plexa_os/Library.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gbtest {

struct CopiedImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t keyWord = 0;    // descriptor word at byte 64
    std::uint32_t formatWord = 0; // descriptor word at byte 0
    std::uint32_t word12 = 0;     // descriptor word at byte 12
};

class CopyingEvent final : public IPluginEvent {
public:
    CopyingEvent() = default;
    long AddRef() override { return ++m_refs; }
    long Release() override { return --m_refs; } // owned by the test
    int OnVideoImage(int kind, IVideoImage *image, int header) override;
    // Results and messages for the viewers: kept (kind, a, b).
    void OnMessage(int kind, int a, int b, void *, int) override
    {
        std::lock_guard lk(m_lock);
        m_messages.push_back({kind, a, b});
        m_cv.notify_all();
    }
    std::vector<std::array<int, 3>> Messages() const
    {
        std::lock_guard lk(m_lock);
        return m_messages;
    }

    long Refs() const { return m_refs.load(); }
    std::vector<CopiedImage> Images() const;
    std::size_t Count() const;
    bool WaitCount(std::size_t n, std::chrono::milliseconds timeout) const;

private:
    std::atomic<long> m_refs{1};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cv;
    std::vector<CopiedImage> m_images;
    std::vector<std::array<int, 3>> m_messages;
};

// The preview plug-in loaded as the service loads it.
class PreviewTestHost {
public:
    // Loads and binds; error() tells why when it did not.
    explicit PreviewTestHost(const std::filesystem::path &library);
    ~PreviewTestHost();
    bool Loaded() const { return m_library != nullptr; }
    const std::string &Error() const { return m_error; }

    int Init() { return m_init(); }
    void Uninit() { m_uninit(); }
    std::list<std::wstring> Names();
    int Create(std::uint32_t *handle, const PREVIEW_SIGNAL_RECORD &record, IPluginEvent *event)
    {
        return m_create(handle, &record, event);
    }
    void Destroy(std::uint32_t handle) { m_destroy(handle); }
    // Closes the library (after Uninit).
    void Unload();

private:
    std::unique_ptr<plexa::os::SharedLibrary> m_library;
    std::string m_error;
    Dll_Protocal_Init_t m_init = nullptr;
    Dll_Protocal_Uninit_t m_uninit = nullptr;
    Dll_Protocal_Name_t m_name = nullptr;
    Dll_Protocal_CreatePreviewInstance_t m_create = nullptr;
    Dll_Protocal_DestroyPreview_t m_destroy = nullptr;
};

// The path of the built plug-in.
std::filesystem::path PreviewPluginPath();

// A signal record for camera `channel` of `platform` behind a service at
// 127.0.0.1:servicePort.
PREVIEW_SIGNAL_RECORD SignalRecord(const std::wstring &platform, const std::wstring &channel, int servicePort,
                                   const std::wstring &gbip = L"127.0.0.1");

// The number of open file descriptors and of threads of this process.
std::size_t OpenDescriptors();
std::size_t ThreadCount();

} // namespace gbtest
