// CMyListCtrl (see MyListCtrl.h).
#include <QCL_PluginKit/MyListCtrl.h>
#include <QCL_PluginKit/TreeCtrlEx.h>

#include <QPainter>
#include <QStyledItemDelegate>

namespace pluginkit {

namespace {

constexpr int kPicture = 16;

// Draws the row's picture in front of the first column's text.
class PictureDelegate : public QStyledItemDelegate {
public:
    explicit PictureDelegate(CMyListCtrl *list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        if (index.column() != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        const auto *resource = reinterpret_cast<const TVK_RESOURCE *>(m_list->GetItemData(index.row()));
        const QImage picture = resource ? m_list->Picture(m_list->GetResourceImage(resource)) : QImage();
        QStyleOptionViewItem shifted = option;
        if (!picture.isNull()) {
            const QRect box(option.rect.left() + 2, option.rect.top() + (option.rect.height() - kPicture) / 2,
                            kPicture, kPicture);
            painter->drawImage(box, picture);
            shifted.rect.setLeft(box.right() + 4);
        }
        QStyledItemDelegate::paint(painter, shifted, index);
    }
    // The list's uniform row height, as its other columns and its hit tests
    // and item rectangles take it.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width() + kPicture + 6, m_list->RowHeightNow());
    }

private:
    CMyListCtrl *m_list;
};

} // namespace

CMyListCtrl::CMyListCtrl(QWidget *parent) : CMFCListCtrl(parent)
{
    setItemDelegateForColumn(0, new PictureDelegate(this));
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    setLineWidth(2);
}

CMyListCtrl::~CMyListCtrl() = default;

void CMyListCtrl::InitImageList()
{
    m_images.clear();
    m_images.emplace_back(); // index 0: no picture
    m_cache = std::make_shared<CTVK_ResImagelstHelper>(&m_images);
}

int CMyListCtrl::GetResourceImage(const TVK_RESOURCE *resource)
{
    if (!m_cache)
        return 0;
    int type = 0, output = 0;
    bool withAudio = false;
    GetItemImageInfo(resource, type, output, withAudio);
    return m_cache->GetImageIndex(type, output, withAudio, false);
}

QImage CMyListCtrl::Picture(int index) const
{
    if (index <= 0 || index >= static_cast<int>(m_images.size()))
        return {};
    return m_images[static_cast<std::size_t>(index)];
}

bool CMyListCtrl::event(QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        PaintControlFrame(this);
        return true;
    }
    return CMFCListCtrl::event(event);
}

} // namespace pluginkit
