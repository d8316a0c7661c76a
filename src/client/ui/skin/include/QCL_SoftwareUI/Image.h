// Skin images: ui::ImageInfo holds every frame of one loaded picture (so
// animated GIFs can be played) and is shared through the skin manager's
// cache; ui::ImageAttribute is a parsed image description string
// ("file='a.png' dest='0,0,16,16' corner='2,2,2,2' ..."); ui::Image joins a
// description with its loaded frames and the animation state; the state maps
// keep images and colour keys per control state.
#pragma once

#include <QCL_SoftwareUI/Render.h>

#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Holds skin pictures in layers: the frames loaded from a file or from bytes, a parsed description
// of which picture to draw and where, and an entry that joins the two with its own playing
// position. Entries are grouped by control state, and those groups by image type, so a paint
// request goes from type to state to one entry. The frames sit behind a shared pointer, so several
// entries can use one loaded picture while each keeps its own position in it.
class QWidget;

namespace ui {

enum ControlStateType { kControlStateNormal = 0, kControlStateHot = 1, kControlStatePushed = 2, kControlStateDisabled = 3 };
enum StateImageType { kStateImageBk = 0, kStateImageFore = 1, kStateImageSelectedBk = 2, kStateImageSelectedFore = 3 };

class PLEXA_API ImageInfo {
public:
    ImageInfo() = default;
    ~ImageInfo() = default;
    ImageInfo(const ImageInfo &) = delete;
    ImageInfo &operator=(const ImageInfo &) = delete;

    static std::unique_ptr<ImageInfo> LoadImageW(const std::wstring &fullPath);
    // From the bytes of an image file; fullPath is only recorded.
    static std::unique_ptr<ImageInfo> LoadImageW(const QByteArray &memory, const std::wstring &fullPath);

    // Frame delays in hundredths of a second, one per frame.
    void SetDelays(std::vector<int> delays) { m_delays = std::move(delays); }
    void PushBackHBitmap(QImage frame);
    const QImage *GetHBitmap(int index) const;
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    // Goes by the number of frames, not by the file type: a GIF with a single frame answers false,
    // and a picture with two frames answers true.
    bool IsGif() const { return m_frames.size() > 1; }
    bool HasDelays() const { return !m_delays.empty(); }
    int GetInterval(int index) const;
    void SetAlpha(bool alpha) { m_alpha = alpha; }
    bool IsAlpha() const { return m_alpha; }
    void SetCached(bool cached) { m_cached = cached; }
    bool IsCached() const { return m_cached; }

    int nX = 0;
    int nY = 0;
    std::wstring sImageFullPath;

private:
    bool m_alpha = false;
    bool m_cached = false;
    std::vector<int> m_delays;
    std::vector<QImage> m_frames;
};

struct PLEXA_API ImageAttribute {
    // The member initialisers below run before this body, so a value that Init assigns wins over
    // the one written beside the field. Check both places when a default changes.
    ImageAttribute() { Init(); }
    void Init();
    void SetImageString(const std::wstring &s);
    static void ModifyAttribute(ImageAttribute &attribute, const std::wstring &s);

    std::wstring simageString;
    std::wstring sImageName;
    // The default of -1 on each side differs from a given 0,0,0,0, so the two can be told apart.
    CRect rcDest{-1, -1, -1, -1};
    CRect rcSource{-1, -1, -1, -1};
    CRect rcCorner{0, 0, 0, 0};
    std::uint8_t bFade = 255;
    bool bTiledX = false;
    bool bTiledY = false;
    int nPlayCount = -1;
};

class PLEXA_API Image {
public:
    void SetImageString(const std::wstring &s);
    void ClearCache();
    bool IncrementCurrentFrame();
    // Moves the index alone. The cycle count and the playing flag keep their values, so starting a
    // playback afresh also takes ClearCycledCount and SetPlaying.
    void SetCurrentFrame(int frame) { m_currentFrame = frame; }
    const QImage *GetCurrentHBitmap() const;
    int GetCurrentInterval() const;
    int GetCurrentFrameIndex() const { return m_currentFrame; }
    int GetCycledCount() const { return m_cycledCount; }
    void ClearCycledCount() { m_cycledCount = 0; }
    bool ContinuePlay() const;
    void SetPlaying(bool playing) { m_playing = playing; }
    bool IsPlaying() const { return m_playing; }
    // True only while frames are held; a description without a loaded picture is not enough.
    bool IsValid() const { return static_cast<bool>(imageCache); }

    ImageAttribute imageAttribute;
    std::shared_ptr<ImageInfo> imageCache;

private:
    int m_currentFrame = 0;
    bool m_playing = false;
    int m_cycledCount = 0;
};

class PLEXA_API StateImage {
public:
    void SetControl(QWidget *control) { m_control = control; }
    // Looking up a state that has no entry adds one with a default Image, so even a read makes the
    // map grow. The reference stays good while other states are added, because std::map does not
    // move its elements.
    Image &operator[](ControlStateType state) { return m_images[state]; }
    bool HasHotImage();
    bool PaintStatusImage(IRenderContext *context, ControlStateType state, const std::wstring &modify);
    Image *GetEstimateImage();
    void ClearCache();

private:
    QWidget *m_control = nullptr;
    std::map<ControlStateType, Image> m_images;
};

class PLEXA_API StateImageMap {
public:
    void SetControl(QWidget *control);
    void SetImage(StateImageType type, ControlStateType state, const std::wstring &imageString);
    std::wstring GetImagePath(StateImageType type, ControlStateType state);
    bool HasHotImage();
    bool PaintStatusImage(IRenderContext *context, StateImageType type, ControlStateType state,
                          const std::wstring &modify);
    Image *GetEstimateImage(StateImageType type);
    void ClearCache();

private:
    std::map<StateImageType, StateImage> m_map;
};

class PLEXA_API StateColorMap {
public:
    void SetControl(QWidget *control) { m_control = control; }
    // As with any std::map, asking for an unset state stores an empty string for it. An entry
    // being present therefore does not prove that a colour was given.
    std::wstring &operator[](ControlStateType state) { return m_colours[state]; }
    bool HasHotColor();
    void PaintStatusColor(IRenderContext *, const CRect &, ControlStateType) {}

private:
    QWidget *m_control = nullptr;
    std::map<ControlStateType, std::wstring> m_colours;
};

} // namespace ui
