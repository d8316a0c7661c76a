// The channel dialog (see DlgChnlProp.h).
#include "servers/DlgChnlProp.h"

#include "module/SignalModule.h"

#include <QCL_PlexaExplorerHelper/LocalResources.h>
#include <QCL_PluginKit/ResourceFactory.h>
#include <QCL_SoftwareUI/XmlPropertyGrid.h>
#include <QSV_ResourceRecords/ResourceRecords.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QXmlStreamWriter>

namespace signalplugin {

CDlgChnlProp::CDlgChnlProp(int mode, std::wstring signalId, std::wstring groupId, QWidget *parent)
    : CSUIDialog(parent), m_mode(mode), m_signalId(std::move(signalId)), m_groupId(std::move(groupId))
{
    EnsureTexts();
    ui::SetCtrlId(this, kTemplate);
    setModal(true);
    QWidget *client = Client();
    auto *nameLabel = new QLabel(QStringLiteral("名称"), client);
    nameLabel->setGeometry(DialogUnitsRect(7, 9, 30, 10));
    m_name = new QLineEdit(client);
    m_name->setReadOnly(true);
    ui::SetCtrlId(m_name, kNameEdit);
    m_name->setGeometry(DialogUnitsRect(40, 7, 120, 14));
    auto *groupLabel = new QLabel(QStringLiteral("分组"), client);
    groupLabel->setGeometry(DialogUnitsRect(170, 9, 30, 10));
    m_group = new QLineEdit(client);
    m_group->setReadOnly(true);
    ui::SetCtrlId(m_group, kGroupEdit);
    m_group->setGeometry(DialogUnitsRect(200, 7, 120, 14));
    m_grid = new CXMLPropertyGridCtrl(nullptr, client);
    ui::SetCtrlId(m_grid, kGridId);
    m_grid->setGeometry(DialogUnitsRect(7, 27, 313, 190));
    m_saveContinue = new QPushButton(QStringLiteral("保存并继续"), client);
    m_saveContinue->setGeometry(DialogUnitsRect(150, 224, 55, 14));
    m_saveClose = new QPushButton(QStringLiteral("保存并关闭"), client);
    m_saveClose->setDefault(true);
    m_saveClose->setGeometry(DialogUnitsRect(210, 224, 55, 14));
    m_cancel = new QPushButton(QStringLiteral("取消"), client);
    m_cancel->setGeometry(DialogUnitsRect(270, 224, 50, 14));
    // The template's right part (the signal choice) lies beyond the
    // separator: the dialog is cut there.
    const QRect cut = DialogUnitsRect(0, 0, 327, 245);
    resize(cut.width(), cut.height());
    setWindowTitle(TextOr(L"IDD_DIALOG_CHNLPROP", L"通道属性"));
    connect(m_saveClose, &QPushButton::clicked, this, [this] { accept(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { reject(); });
}

CDlgChnlProp::~CDlgChnlProp() = default;

bool CDlgChnlProp::IsPasswordKey(const std::wstring &key)
{
    return QString::fromStdWString(key).contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           QString::fromStdWString(key).compare(QStringLiteral("passwd"), Qt::CaseInsensitive) == 0;
}

std::wstring CDlgChnlProp::BuildDescription(const std::map<std::wstring, std::wstring> &values)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(QStringLiteral("xml_ui"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    xml.writeStartElement(QStringLiteral("param"));
    for (const auto &[key, value] : values) {
        const QString k = QString::fromStdWString(key);
        xml.writeEmptyElement(QStringLiteral("item"));
        xml.writeAttribute(QStringLiteral("oid"), k);
        xml.writeAttribute(QStringLiteral("name"), k);
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("string"));
        xml.writeAttribute(QStringLiteral("ui"), IsPasswordKey(key) ? QStringLiteral("password") : QStringLiteral("edit"));
        xml.writeAttribute(QStringLiteral("value"), QString::fromStdWString(value));
    }
    xml.writeEndElement();
    xml.writeEndElement();
    return text.toStdWString();
}

bool CDlgChnlProp::OnInitDialog()
{
    CSUIDialog::OnInitDialog();
    pluginkit::CVPluginResourceMgrBase *manager = m_manager ? m_manager : &ViewMgr();
    const std::shared_ptr<TVK_RESOURCE> group = manager->CloneResource(m_groupId);
    if (!group)
        return true;
    if (m_mode == 1)
        return true;
    std::shared_ptr<TVK_RESOURCE> found;
    FindLocalResourceDetailByID(3, m_signalId, found);
    const auto signal = std::dynamic_pointer_cast<SIGNAL_RESOURCE>(found);
    if (!signal)
        return true;
    if (m_mode == 0) {
        m_name->setText(QString::fromStdWString(signal->name));
        m_group->setText(QString::fromStdWString(group->name));
        std::wstring description = BuildDescription(signal->extra);
        m_grid->RemoveAllProperties();
        m_grid->UpdateXML(description);
        m_grid->SetReadOnly(1);
        m_saveContinue->hide();
        m_saveClose->hide();
    }
    return true;
}

} // namespace signalplugin
