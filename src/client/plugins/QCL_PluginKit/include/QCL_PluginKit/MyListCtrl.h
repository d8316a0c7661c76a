// CMyListCtrl: a report list of resources in its small-icon form: each row's
// resource (its item data, a TVK_RESOURCE* the owner keeps alive) is drawn
// with its picture in front of the first column's text. The pictures come
// from the resource picture cache into a vector of 16 x 16 pictures filled
// by key; the derived list says which type, output kind and audio suffix a
// row's resource shows. The control paints the trees' one-pixel frame.
// UI thread only.
#pragma once

#include <QCL_PluginKit/ResImageList.h>

#include <QCL_SoftwareUI/MFCListCtrl.h>

#include <QImage>

#include <memory>
#include <vector>

class TVK_RESOURCE;

namespace pluginkit {

class CMyListCtrl : public CMFCListCtrl {
    Q_OBJECT
public:
    explicit CMyListCtrl(QWidget *parent = nullptr);
    ~CMyListCtrl() override;

    // A new, empty picture cache over the list's pictures.
    virtual void InitImageList();
    // The picture index of a row's resource (0 without a cache).
    virtual int GetResourceImage(const TVK_RESOURCE *resource);
    virtual void GetItemImageInfo(const TVK_RESOURCE *resource, int &type, int &output, bool &withAudio) = 0;

    CTVK_ResImagelstHelper *ImageCache() const { return m_cache.get(); }
    // The picture of an index (a null picture for 0 or an unknown index).
    QImage Picture(int index) const;

protected:
    bool event(QEvent *event) override;

private:
    std::vector<QImage> m_images;
    std::shared_ptr<CTVK_ResImagelstHelper> m_cache;
};

} // namespace pluginkit
