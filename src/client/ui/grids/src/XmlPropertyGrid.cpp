// The XML property grid (see XmlPropertyGrid.h): builders by UI kind, rows
// from the option tree, value exchange, the control, change handling,
// layout and the developer gestures.
#include <QCL_SoftwareUI/XmlPropertyGrid.h>

#include <QCL_SoftwareUI/ImageTool.h>
#include <QCL_SoftwareUI/SUIMsgBox.h>
#include <QCL_SoftwareUI/SUITextDlg.h>
#include <QCL_SoftwareUI/SoftwareUI.h>
#include <QCL_SoftwareUI/XmlGridRows.h>
#include <QCL_SoftwareUI/XmlUiModel.h>

#include "XmlUiText_p.h"

#include <QCL_LanguageHelper/LanguageHelper.h>
#include <QCL_PlexaExplorerHelper/HostApi.h>
#include <plexa_os/Library.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include <pugixml.hpp>

#include <algorithm>
#include <cwchar>
#include <set>
#include <sstream>

const unsigned AFX_WM_PROPERTY_CHANGED = 0xC1F0;
const wchar_t kXmlGridRootKey[] = L"Xml.Root.Group.8494B9AE-97B1-414E-84E8-961E90B75F3C";

using ValueMap = std::map<std::wstring, std::wstring>;

namespace {

using namespace std::string_view_literals;

// Kind names are literals: their length is known here, so a name of another
// length is told apart without measuring the literal each time.
template <std::size_t N> bool XmlGridSame(const std::wstring &a, const wchar_t (&b)[N])
{
    return XmlUiSameNoCase(a, std::wstring_view(b, N - 1));
}

bool XmlGridStartsWith(const std::wstring &a, const wchar_t *prefix)
{
    const std::wstring_view p(prefix);
    return a.size() >= p.size() && XmlUiSameNoCase(std::wstring_view(a).substr(0, p.size()), p);
}

CXMLPropertyGridCtrl::Question &XmlGridQuestion()
{
    static CXMLPropertyGridCtrl::Question ask;
    return ask;
}

int XmlGridAsk(const std::wstring &text, unsigned type)
{
    if (XmlGridQuestion())
        return XmlGridQuestion()(text, type);
    return CSUIMsgBox(text.c_str(), type);
}

int g_developerClicks = 0;

// ---- Value variants and builders ----------------------------------------------------------

// An empty text (most defaults) reads as 0 without a call of the C library.
std::int32_t XmlGridInt(const std::wstring &text)
{
    return text.empty() ? 0 : static_cast<std::int32_t>(std::wcstoll(text.c_str(), nullptr, 10) & 0xFFFFFFFF);
}

double XmlGridDouble(const std::wstring &text) { return text.empty() ? 0.0 : std::wcstod(text.c_str(), nullptr); }

void MakeValueVariants(const PROPERTY_NODE &node, QVariant &value, QVariant &def)
{
    const std::wstring &v = GetValueText(node), &d = GetDefaultText(node);
    if (XmlGridSame(node.ui, L"timeedit") || XmlGridSame(node.ui, L"timeeditbigger")) {
        value = QString::fromStdWString(v);
        def = QString::fromStdWString(d);
    } else if (node.type == L"int"sv) {
        value = XmlGridInt(v);
        def = XmlGridInt(d);
    } else if (node.type == L"float"sv) {
        value = XmlGridDouble(v);
        def = XmlGridDouble(d);
    } else {
        value = QString::fromStdWString(v);
        def = QString::fromStdWString(d);
    }
}

// Rows are made without their description, which moves here from the node
// into the row: the row shows it, the node has no use for it once its row
// is made (rows are made once per node, and a copy would cost every row an
// allocation and a copy).
CMFCPropertyGridProperty *XmlGridAdd(CMFCPropertyGridProperty *row, CMFCPropertyGridProperty *parent,
                                     CMFCPropertyGridCtrl *grid, PROPERTY_NODE &node)
{
    row->SetDescription(std::move(node.description));
    if (parent)
        parent->AddSubItem(row);
    else if (grid)
        grid->AddProperty(row, false, false);
    if (!node.visible)
        row->Show(false, false);
    return row;
}

using Builder = std::function<CMFCPropertyGridProperty *(PROPERTY_NODE *, CMFCPropertyGridProperty *,
                                                          CMFCPropertyGridCtrl *)>;

CMFCPropertyGridProperty *BuildEditRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                       CMFCPropertyGridCtrl *grid)
{
    if (!node)
        return nullptr;
    QVariant value, def;
    MakeValueVariants(*node, value, def);
    auto *row = new CEditProperty(node->caption, value, std::wstring());
    row->m_varDefault = def;
    row->m_strMin = node->minValue;
    row->m_strMax = node->maxValue;
    row->m_strUrl = node->url;
    row->m_strUiKind = node->ui;
    row->m_bUrlEdit = node->ui == L"editurl"sv;
    row->AllowEdit(node->ui != L"readonly"sv && !row->m_bUrlEdit);
    row->SetRegexName(node->regex);
    row->SetDefaultButton(!node->defaultValue.empty());
    row->m_bPassword = node->ui == L"password"sv;
    if (XmlGridSame(node->ui, L"ipedit"))
        row->m_nEditKind = CEditProperty::kIpAddress;
    if (XmlGridSame(node->type, L"uuid"))
        row->m_nEditKind = CEditProperty::kIdentifier;
    if (XmlGridSame(node->ui, L"multiedit"))
        row->m_nEditKind = CEditProperty::kMultiLine;
    return XmlGridAdd(row, parent, grid, *node);
}

template <class Row>
Row *XmlGridListRow(PROPERTY_NODE *node)
{
    node->type = L"string";
    auto *row = new Row(node->caption, QString::fromStdWString(GetValueText(*node)), std::wstring());
    for (const PROPERTY_PAIR &o : node->options)
        row->AddOption(o.second.c_str(), true);
    return row;
}

CMFCPropertyGridProperty *BuildComboRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                        CMFCPropertyGridCtrl *grid)
{
    if (!node || !grid)
        return nullptr;
    auto *row = XmlGridListRow<CComboBoxPropertyEx>(node);
    const bool editable = node->ui == L"comboxedit"sv;
    row->AllowEdit(editable);
    row->m_bEditableList = editable;
    row->SetDefaultButton(!node->defaultValue.empty());
    return XmlGridAdd(row, parent, grid, *node);
}

CMFCPropertyGridProperty *BuildCheckComboRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                             CMFCPropertyGridCtrl *grid)
{
    if (!node || !grid)
        return nullptr;
    auto *row = XmlGridListRow<CCheckBoxComboBoxPropertyEx>(node);
    row->AllowEdit(false);
    row->SetDefaultButton(!node->defaultValue.empty());
    return XmlGridAdd(row, parent, grid, *node);
}

CMFCPropertyGridProperty *BuildPortListRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                           CMFCPropertyGridCtrl *grid)
{
    if (!node || !grid)
        return nullptr;
    auto *row = XmlGridListRow<CButtonComboBoxPropertyEx>(node);
    row->m_pOwnerGrid = grid;
    row->AllowEdit(node->ui == L"comboxedit"sv);
    return XmlGridAdd(row, parent, grid, *node);
}

CMFCPropertyGridProperty *BuildBaudRateRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                           CMFCPropertyGridCtrl *grid)
{
    if (!node || !grid)
        return nullptr;
    if (node->options.empty()) {
        if (auto fn = reinterpret_cast<GetBaudRateFn>(plexa::os::FindHostSymbol("GetBaudRate"))) {
            std::shared_ptr<std::list<std::wstring>> rates = std::make_shared<std::list<std::wstring>>();
            fn(&rates);
            if (rates)
                for (const std::wstring &r : *rates)
                    node->options.emplace_back(r, r);
        }
    }
    auto *row = XmlGridListRow<CBaudRatePropertyEx>(node);
    row->AllowEdit(true);
    row->m_bEditableList = true;
    return XmlGridAdd(row, parent, grid, *node);
}

template <class IntRow, class RealRow>
CMFCPropertyGridProperty *XmlGridRangeRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                          CMFCPropertyGridCtrl *grid)
{
    if (!node)
        return nullptr;
    const std::wstring &valueText = GetValueText(*node), &defText = GetDefaultText(*node);
    CNumberEditPropertyBase *row = nullptr;
    if (node->type == L"float"sv) {
        const double v = XmlGridDouble(valueText);
        row = new RealRow(node->caption, QVariant(v), std::wstring());
        row->SetLimits(XmlGridDouble(node->minValue), XmlGridDouble(node->maxValue),
                       defText.empty() ? v : XmlGridDouble(defText));
    } else {
        const std::int32_t v = XmlGridInt(valueText);
        row = new IntRow(node->caption, QVariant(v), std::wstring());
        row->SetLimits(XmlGridInt(node->minValue), XmlGridInt(node->maxValue), defText.empty() ? v : XmlGridInt(defText));
    }
    row->AllowEdit(true);
    row->SetDefaultButton(!node->defaultValue.empty());
    return XmlGridAdd(row, parent, grid, *node);
}

CMFCPropertyGridProperty *BuildSliderRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                         CMFCPropertyGridCtrl *grid)
{
    if (!node || node->ui != L"slider"sv)
        return nullptr;
    return XmlGridRangeRow<CSliderEditPropperty, CFloatSliderEditPropperty>(node, parent, grid);
}

CMFCPropertyGridProperty *BuildScrollBarRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                            CMFCPropertyGridCtrl *grid)
{
    if (!node)
        return nullptr;
    auto *row = new CHsrollBarProperty(node->caption, QVariant(static_cast<int>(XmlGridDouble(node->value))),
                                       std::wstring());
    row->m_nMin = static_cast<int>(XmlGridDouble(node->minValue));
    row->m_nMax = static_cast<int>(XmlGridDouble(node->maxValue));
    row->m_nDefault = static_cast<int>(XmlGridDouble(node->defaultValue));
    row->AllowEdit(true);
    row->SetDefaultButton(!node->defaultValue.empty());
    return XmlGridAdd(row, parent, grid, *node);
}

CMFCPropertyGridProperty *BuildColorRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                        CMFCPropertyGridCtrl *grid)
{
    if (!node)
        return nullptr;
    const auto colour =
        static_cast<std::uint32_t>(std::wcstoll(GetValueText(*node).c_str(), nullptr, 10) & 0xFFFFFF);
    auto *row = new CMFCPropertyGridColorPropertyEx(node->caption, colour, std::wstring());
    row->AllowEdit(true);
    row->EnableOtherButton(L"Other...");
    row->SetColumnsNumber(10);
    if (!node->defaultValue.empty()) {
        // The button face as a colour reference (red in the low byte).
        const std::uint32_t argb = ui::SysColor(15);
        const std::uint32_t ref = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
        row->EnableAutomaticButton(g_strCaptionDefault.c_str(), ref);
    }
    return XmlGridAdd(row, parent, grid, *node);
}

CMFCPropertyGridProperty *BuildHiddenRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                         CMFCPropertyGridCtrl *grid)
{
    if (!node)
        return nullptr;
    node->visible = 0;
    QVariant value, def;
    MakeValueVariants(*node, value, def);
    auto *row = new CVPropertyGridPropertyBase(node->caption, value, std::wstring());
    row->AllowEdit(false);
    return XmlGridAdd(row, parent, grid, *node);
}

template <class Row>
CMFCPropertyGridProperty *XmlGridButtonRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                           CMFCPropertyGridCtrl *grid, bool optionText)
{
    if (!node)
        return nullptr;
    QVariant value, def;
    MakeValueVariants(*node, value, def);
    auto *row = new Row(node->caption, value, std::wstring());
    if (optionText && !node->options.empty())
        row->m_strCaption = node->options.front().second;
    row->AllowEdit(false);
    return XmlGridAdd(row, parent, grid, *node);
}

CMFCPropertyGridProperty *BuildCheckBoxRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                           CMFCPropertyGridCtrl *grid)
{
    if (!node)
        return nullptr;
    auto *row = new CCheckBoxProp(node->caption, QString::fromStdWString(node->value), std::wstring());
    row->AllowEdit(false);
    return XmlGridAdd(row, parent, grid, *node);
}

CMFCPropertyGridProperty *BuildTimeRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent,
                                       CMFCPropertyGridCtrl *grid)
{
    if (!node)
        return nullptr;
    auto *row = new CDateTimeProperty(node->caption, QString(), std::wstring(), 0, node->ui == L"timeeditbigger"sv);
    row->SetValue(QString::fromStdWString(node->value));
    return XmlGridAdd(row, parent, grid, *node);
}

std::map<std::wstring, Builder> XmlGridBuilders()
{
    std::map<std::wstring, Builder> table;
    for (const wchar_t *k : {L"edit", L"editurl", L"readonly", L"password", L"ipedit"})
        table[k] = BuildEditRow;
    table[L"combox"] = table[L"comboxedit"] = BuildComboRow;
    table[L"checkbox_combox"] = BuildCheckComboRow;
    table[L"slider"] = BuildSliderRow;
    table[L"spin"] = XmlGridRangeRow<CSpinEditProperty, CFloatSpinEditProperty>;
    table[L"spinslider"] = XmlGridRangeRow<CSliderSpinProperty, CFloatSliderSpinProperty>;
    table[L"hide"] = BuildHiddenRow;
    table[L"button"] = [](PROPERTY_NODE *n, CMFCPropertyGridProperty *p, CMFCPropertyGridCtrl *g) {
        return XmlGridButtonRow<CButtonProperty>(n, p, g, true);
    };
    table[L"fullrowbutton"] = [](PROPERTY_NODE *n, CMFCPropertyGridProperty *p, CMFCPropertyGridCtrl *g) {
        return XmlGridButtonRow<CFullRowButtonProperty>(n, p, g, false);
    };
    table[L"comboport"] = Builder(); // builds nothing
    table[L"checkbox"] = BuildCheckBoxRow;
    table[L"colorpicker"] = table[L"colorcombo"] = BuildColorRow;
    table[L"timeedit"] = table[L"timeeditbigger"] = BuildTimeRow;
    table[L"comlist"] = BuildPortListRow;
    table[L"baudrate"] = BuildBaudRateRow;
    table[L"hsrollbar"] = BuildScrollBarRow;
    return table;
}

} // namespace

// ---- The implementation -------------------------------------------------------------------

class CXMLPropertyGrilCtrlImplEx {
public:
    explicit CXMLPropertyGrilCtrlImplEx(CXMLPropertyGridCtrl *g, XmlGridEnumerator e)
        : grid(g), enumerator(e), builders(XmlGridBuilders()), editBuilder(&builders.at(L"edit"))
    {
    }
    virtual ~CXMLPropertyGrilCtrlImplEx() { ClearTrees(); }

    std::map<std::wstring, PROPERTY_NODE_LIST> treesByKey;
    std::map<std::wstring, CMFCPropertyGridProperty *> rowsByKey;
    CXMLPropertyGridCtrl *grid;
    std::string xmlText; // the last text given, normalised, in UTF-8 (kept for the gestures)
    int readOnly = 0;
    XmlGridEnumerator enumerator;
    void *enumeratorContext = nullptr;
    bool showSingleGroup = true;
    std::map<std::wstring, Builder> builders;
    // The builder of kinds the table does not name (looked up once: a key
    // made for every such row would cost an allocation each).
    const Builder *editBuilder;

    void ClearTrees()
    {
        for (auto &[key, list] : treesByKey)
            DeleteNodes(list);
        treesByKey.clear();
    }
    void ClearAll()
    {
        ClearTrees();
        rowsByKey.clear();
        grid->ExpandAll(true);
    }

    int Update(const std::wstring &key, std::wstring &text);
    CMFCPropertyGridProperty *BuildRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent);
    CMFCPropertyGridProperty *BuildRadioGroupRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent);
    void AddRadioOptionRows(PROPERTY_NODE *radio, PROPERTY_NODE *option, CMFCPropertyGridProperty *radioRow,
                            bool selected);
    void ForRows(const std::wstring &key, const std::function<void(CMFCPropertyGridProperty *)> &f);
    void ApplyValues(CMFCPropertyGridProperty *row, const ValueMap &values);
    void ApplyReadOnlyAll();
    void ShowOptionRows(PROPERTY_NODE *radio, CMFCPropertyGridProperty *radioRow, PROPERTY_NODE *option,
                        std::set<CMFCPropertyGridProperty *> *changed, bool warn);
    void OnPropertyChanged(CMFCPropertyGridProperty *row);
    PROPERTY_NODE *FindAnywhere(const std::wstring &oid) const;
};

namespace {

PROPERTY_NODE *XmlGridNode(const CMFCPropertyGridProperty *row)
{
    return row ? reinterpret_cast<PROPERTY_NODE *>(row->GetData()) : nullptr;
}

// The first member of that oid. Run for every child of a group, so the
// last characters (where numbered oids differ) are compared before the rest.
const PROPERTY_GROUP_MEMBER *XmlGridMember(const PROPERTY_NODE &option, const std::wstring &oid)
{
    for (const PROPERTY_GROUP_MEMBER &m : option.members)
        if (m.oid.size() == oid.size() && (oid.empty() || m.oid.back() == oid.back()) && m.oid == oid)
            return &m;
    return nullptr;
}

} // namespace

CMFCPropertyGridProperty *CXMLPropertyGrilCtrlImplEx::BuildRow(PROPERTY_NODE *node, CMFCPropertyGridProperty *parent)
{
    if (!node)
        return nullptr;
    if (XmlGridSame(node->ui, L"ignore") || XmlGridSame(node->ui, L"flag"))
        return nullptr;
    switch (node->kind) {
    case PROPERTY_NODE::kGroup: {
        auto *row = new CVPropertyGridPropertyBase(node->caption, 0, false);
        if (parent)
            parent->AddSubItem(row);
        else
            grid->AddProperty(row, false, false);
        SortByIndex(node->children);
        bool anyVisible = false;
        for (PROPERTY_NODE *child : node->children)
            if (CMFCPropertyGridProperty *r = BuildRow(child, row))
                anyVisible = anyVisible || r->IsVisible();
        row->SetData(reinterpret_cast<std::uintptr_t>(node));
        row->Show(node->visible && anyVisible, false);
        return row;
    }
    case PROPERTY_NODE::kRadioGroup: return BuildRadioGroupRow(node, parent);
    case PROPERTY_NODE::kItem: {
        const Builder *builder = nullptr;
        if (auto it = builders.find(node->ui); it != builders.end()) {
            if (!it->second)
                return nullptr;
            builder = &it->second;
        } else {
            builder = editBuilder;
        }
        CMFCPropertyGridProperty *row = (*builder)(node, parent, grid);
        if (row)
            row->SetData(reinterpret_cast<std::uintptr_t>(node));
        return row;
    }
    default: return nullptr;
    }
}

CMFCPropertyGridProperty *CXMLPropertyGrilCtrlImplEx::BuildRadioGroupRow(PROPERTY_NODE *node,
                                                                         CMFCPropertyGridProperty *parent)
{
    const std::wstring chosen = GetValueText(*node);
    auto *row = new CRadioGroupListProperty(node->caption);
    row->SetValue(QString::fromStdWString(chosen));
    row->SetOriginalValue(QString::fromStdWString(chosen));
    row->SetDescription(std::move(node->description));
    if (parent)
        parent->AddSubItem(row);
    else
        grid->AddProperty(row, false, false);
    SortByIndex(node->children);
    for (PROPERTY_NODE *child : node->children) {
        row->AddOption(child->caption.c_str(), true);
        AddRadioOptionRows(node, child, row, child->oid == node->value);
    }
    row->AllowEdit(false);
    row->SetData(reinterpret_cast<std::uintptr_t>(node));
    // Rows start expanded, and the update lays the grid out once at its end:
    // no Expand here, which would lay out every row built so far.
    return row;
}

void CXMLPropertyGrilCtrlImplEx::AddRadioOptionRows(PROPERTY_NODE *radio, PROPERTY_NODE *option,
                                                    CMFCPropertyGridProperty *radioRow, bool selected)
{
    if (option->kind == PROPERTY_NODE::kRadioGroup || option->kind == PROPERTY_NODE::kItem) {
        if (CMFCPropertyGridProperty *r = BuildRow(option, radioRow)) {
            radio->relatedProperties[option].push_back(r);
            r->Show(selected && option->visible, false);
        }
        return;
    }
    if (option->kind != PROPERTY_NODE::kGroup)
        return;
    SortByIndex(option->children);
    for (PROPERTY_NODE *child : option->children) {
        CMFCPropertyGridProperty *r = BuildRow(child, radioRow);
        if (!r)
            continue;
        radio->relatedProperties[option].push_back(r);
        if (const PROPERTY_GROUP_MEMBER *m = XmlGridMember(*option, child->oid)) {
            if (!m->value.empty()) {
                child->value = m->value;
                QVariant value, def;
                MakeValueVariants(*child, value, def);
                r->SetValue(value);
            }
            if (!m->ui.empty())
                if (auto *base = dynamic_cast<CVPropertyGridPropertyBase *>(r))
                    base->SetKeepValue(selected);
            if (XmlGridSame(m->ui, L"hide"))
                child->visible = 0;
        }
        r->Show(selected && child->visible, false);
    }
}

int CXMLPropertyGrilCtrlImplEx::Update(const std::wstring &key, std::wstring &text)
{
    // The key's old nodes and rows go first: the records, nodes and rows of
    // the new text then take the memory just freed, still in the cache, in
    // place of memory that has to be fetched (the rows go whatever the
    // text holds, as before).
    if (auto t = treesByKey.find(key); t != treesByKey.end())
        DeleteNodes(t->second);
    const auto held = rowsByKey.find(key);
    if (held != rowsByKey.end() && held->second) {
        CMFCPropertyGridProperty *group = held->second;
        while (group->GetSubItemsCount() > 0) {
            CMFCPropertyGridProperty *sub = group->GetSubItem(0);
            group->RemoveSubItem(sub, true);
        }
    } else if (held != rowsByKey.end()) {
        grid->EndEditItem(false);
        grid->RemoveAll();
        ClearAll();
    }
    // One parse serves the records and the normalised text.
    XmlUiLists lists;
    {
        XmlUiDocument doc;
        doc.Load(text);
        doc.Read(lists);
        doc.Save(text, &xmlText);
    }
    CSUIAutoChangeInstance library;
    PROPERTY_NODE_LIST &roots = treesByKey[key];
    BuildNodeTree(lists, roots);
    GatherLooseItems(roots);
    CMFCPropertyGridProperty *parent = nullptr;
    if (key != kXmlGridRootKey) {
        auto it = rowsByKey.find(key);
        if (it != rowsByKey.end() && it->second) {
            parent = it->second;
        } else {
            parent = new CVPropertyGridPropertyBase(key, 0, false);
            grid->AddProperty(parent, true, true);
        }
    }
    rowsByKey[key] = parent;
    SortByIndex(roots);
    for (PROPERTY_NODE *n : roots) {
        if (XmlGridSame(n->ui, L"ignore") || XmlGridSame(n->ui, L"flag"))
            n->visible = 0;
        else if (XmlGridSame(n->oid, L"MISC")) {
            const bool allHidden = std::all_of(n->children.begin(), n->children.end(),
                                               [](const PROPERTY_NODE *c) { return c->ui == L"hide"sv; });
            if (allHidden)
                n->visible = 0;
        } else if (XmlGridStartsWith(n->oid, L"@Develop-")) {
            n->visible = 0;
        }
    }
    // The heading over loose items is the grid's own: a text of its language
    // module, never the bare key.
    const std::wstring &miscText = getLangDesc(ui::CurrentResourceModuleName(), L"MISC");
    const std::wstring miscCaption = miscText.empty() ? std::wstring(L"Other settings") : miscText;
    // One shown group needs no heading over it when the owner asks so: groups
    // hidden beside it (developer settings, flags) do not make it one of
    // several. The hidden ones keep their rows.
    PROPERTY_NODE *only = nullptr;
    int shown = 0;
    for (PROPERTY_NODE *n : roots)
        if (n->visible != 0) {
            ++shown;
            only = n;
        }
    const bool flatten = !showSingleGroup && shown == 1;
    for (PROPERTY_NODE *n : roots) {
        if (n->oid == L"MISC")
            n->caption = miscCaption;
        if (flatten && n == only) {
            for (PROPERTY_NODE *c : n->children)
                BuildRow(c, parent);
            continue;
        }
        BuildRow(n, parent);
    }
    grid->ExpandAll(true, false);
    ApplyReadOnlyAll();
    // Rows were placed and expanded without laying the grid out each time:
    // once now.
    grid->AdjustLayout();
    return 1;
}

void CXMLPropertyGrilCtrlImplEx::ForRows(const std::wstring &keyIn,
                                         const std::function<void(CMFCPropertyGridProperty *)> &f)
{
    const std::wstring key = keyIn.empty() ? std::wstring(kXmlGridRootKey) : keyIn;
    if (auto it = rowsByKey.find(key); it != rowsByKey.end() && it->second) {
        f(it->second);
        return;
    }
    for (int i = 0; i < grid->GetPropertyCount(); ++i)
        f(grid->GetProperty(i));
}

void CXMLPropertyGrilCtrlImplEx::ApplyValues(CMFCPropertyGridProperty *row, const ValueMap &values)
{
    if (!row)
        return;
    PROPERTY_NODE *node = XmlGridNode(row);
    if (node && !XmlGridSame(node->ui, L"hide")) {
        if (auto it = values.find(node->oid); it != values.end()) {
            node->value = it->second;
            QVariant value, def;
            MakeValueVariants(*node, value, def);
            if (node->kind == PROPERTY_NODE::kRadioGroup)
                value = QString::fromStdWString(GetValueText(*node));
            row->SetValue(value);
            if (auto *colour = dynamic_cast<CMFCPropertyGridColorPropertyEx *>(row))
                colour->SetColor(static_cast<std::uint32_t>(std::wcstol(it->second.c_str(), nullptr, 10)));
            if (node->kind == PROPERTY_NODE::kRadioGroup)
                for (PROPERTY_NODE *c : node->children)
                    if (c->oid == node->value) {
                        ShowOptionRows(node, row, c, nullptr, false);
                        break;
                    }
        }
    }
    if (row->IsGroup())
        for (CMFCPropertyGridProperty *sub : row->SubItems())
            ApplyValues(sub, values);
}

void CXMLPropertyGrilCtrlImplEx::ApplyReadOnlyAll()
{
    for (int i = 0; i < grid->GetPropertyCount(); ++i)
        ApplyReadOnly(grid->GetProperty(i), readOnly != 0);
}

void CXMLPropertyGrilCtrlImplEx::ShowOptionRows(PROPERTY_NODE *radio, CMFCPropertyGridProperty *radioRow,
                                                PROPERTY_NODE *option, std::set<CMFCPropertyGridProperty *> *changed,
                                                bool warn)
{
    std::set<CMFCPropertyGridProperty *> visible;
    for (int i = 0; i < radioRow->GetSubItemsCount(); ++i)
        if (radioRow->GetSubItem(i)->IsVisible())
            visible.insert(radioRow->GetSubItem(i));
    for (CMFCPropertyGridProperty *r : radio->relatedProperties[option]) {
        PROPERTY_NODE *node = XmlGridNode(r);
        if (node && option->kind == PROPERTY_NODE::kGroup) {
            if (const PROPERTY_GROUP_MEMBER *m = XmlGridMember(*option, node->oid)) {
                if (!m->value.empty()) {
                    node->value = m->value;
                    QVariant value, def;
                    MakeValueVariants(*node, value, def);
                    r->SetValue(value);
                }
                if (!m->ui.empty())
                    if (auto *base = dynamic_cast<CVPropertyGridPropertyBase *>(r))
                        base->SetKeepValue(true);
                if (XmlGridSame(m->ui, L"hide"))
                    node->visible = 0;
            }
        }
        if (node && node->autoSet && changed)
            changed->insert(r);
        r->Show(node ? node->visible != 0 : true, false);
        visible.erase(r);
    }
    for (CMFCPropertyGridProperty *r : visible)
        r->Show(false, false);
    if (warn && !option->warnText.empty())
        XmlGridAsk(option->warnText, ui::MB_OK | ui::MB_ICONWARNING);
}

PROPERTY_NODE *CXMLPropertyGrilCtrlImplEx::FindAnywhere(const std::wstring &oid) const
{
    for (const auto &[key, roots] : treesByKey)
        for (PROPERTY_NODE *top : roots) {
            if (top->oid == oid)
                return top;
            if (PROPERTY_NODE *n = top->FindByOid(oid))
                return n;
        }
    return nullptr;
}

namespace {

// Adds the row and the rows its change drags along (one level deep).
void AddRowWithRelated(std::set<CMFCPropertyGridProperty *> &set, CMFCPropertyGridProperty *row)
{
    set.insert(row);
    PROPERTY_NODE *node = XmlGridNode(row);
    CMFCPropertyGridProperty *parentRow = row->GetParent();
    PROPERTY_NODE *parent = XmlGridNode(parentRow);
    if (!node || !node->supportRelatedGroup || !parent)
        return;
    if (parent->kind == PROPERTY_NODE::kGroup) {
        if (parent->associate)
            for (int i = 0; i < parentRow->GetSubItemsCount(); ++i) {
                CMFCPropertyGridProperty *sub = parentRow->GetSubItem(i);
                PROPERTY_NODE *n = XmlGridNode(sub);
                if (n && n->kind != PROPERTY_NODE::kGroup && n->supportRelatedGroup)
                    set.insert(sub);
            }
        if (parent->oid != L"MISC")
            set.insert(parentRow);
    } else if (parent->kind == PROPERTY_NODE::kRadioGroup) {
        const std::wstring caption = parentRow->GetValue().toString().toStdWString();
        for (PROPERTY_NODE *child : parent->children)
            if (child->caption == caption) {
                if (child->associate)
                    for (CMFCPropertyGridProperty *r : parent->relatedProperties[child]) {
                        PROPERTY_NODE *n = XmlGridNode(r);
                        if (n && n->kind != PROPERTY_NODE::kGroup && n->supportRelatedGroup)
                            set.insert(r);
                    }
                break;
            }
        set.insert(parentRow);
    }
}

PROPERTY_ITEM_ARRAY CollectChangedItems(const std::set<CMFCPropertyGridProperty *> &rows)
{
    std::set<CMFCPropertyGridProperty *> widened;
    for (CMFCPropertyGridProperty *r : rows)
        AddRowWithRelated(widened, r);
    PROPERTY_ITEM_ARRAY items;
    for (CMFCPropertyGridProperty *r : widened) {
        PROPERTY_NODE *node = XmlGridNode(r);
        if (!node)
            continue;
        const std::wstring old = node->value;
        if (node->kind != PROPERTY_NODE::kGroup) {
            QVariant v = r->GetValue();
            std::wstring text;
            if (auto *colour = dynamic_cast<CMFCPropertyGridColorPropertyEx *>(r))
                text = std::to_wstring(colour->GetColor());
            else if (v.typeId() == QMetaType::Double)
                text = QString::number(v.toDouble(), 'g', 15).toStdWString();
            else
                text = v.toString().toStdWString();
            SetValueFromText(*node, text);
        }
        items.push_back({node->oid, node->value, old, node->delayTime});
    }
    return items;
}

} // namespace

void CXMLPropertyGrilCtrlImplEx::OnPropertyChanged(CMFCPropertyGridProperty *row)
{
    PROPERTY_NODE *node = XmlGridNode(row);
    if (!node)
        return;
    // Related items the enumeration callback is asked for.
    std::list<std::wstring> related;
    if (node->kind != PROPERTY_NODE::kGroup)
        for (const std::wstring &id : node->relatedItems) {
            PROPERTY_NODE *hit = FindAnywhere(id);
            if (!hit)
                continue;
            if (hit->kind != PROPERTY_NODE::kGroup)
                related.push_back(hit->oid);
            else
                for (PROPERTY_NODE *c : hit->children)
                    if (c->kind != PROPERTY_NODE::kGroup && c != node)
                        related.push_back(c->oid);
        }
    // Related commands, looked up in the row's scope first.
    PROPERTY_NODE *scope = XmlGridNode(row->GetParent());
    if (scope && scope->kind == PROPERTY_NODE::kRadioGroup)
        scope = scope->FindByOid(scope->value);
    bool warn = node->showWarnTips;
    PROPERTY_ITEM_ARRAY commands;
    auto addEntries = [&](PROPERTY_NODE *found) {
        if (found->kind != PROPERTY_NODE::kGroup) {
            commands.push_back({found->oid, found->value, found->value, found->delayTime});
        } else {
            for (PROPERTY_NODE *c : found->children)
                if (c->kind != PROPERTY_NODE::kGroup && c != node) {
                    commands.push_back({c->oid, c->value, c->value, c->delayTime});
                    warn = warn || c->showWarnTips;
                }
        }
        warn = warn || found->showWarnTips;
    };
    if (node->kind != PROPERTY_NODE::kGroup) {
        std::list<std::wstring> pending = node->relatedCommands;
        for (auto it = pending.begin(); scope && it != pending.end();) {
            if (PROPERTY_NODE *found = scope->FindByOid(*it)) {
                addEntries(found);
                it = pending.erase(it);
            } else {
                ++it;
            }
        }
        for (const std::wstring &id : pending)
            if (PROPERTY_NODE *found = FindAnywhere(id))
                addEntries(found);
    }
    bool goAhead = true;
    if (warn) {
        const std::wstring text = getLangDesc(ui::LibraryModuleName(), L"IDS_STR_MODIFY");
        goAhead = XmlGridAsk(text.empty() ? L"Modify?" : text, ui::MB_YESNO | ui::MB_ICONQUESTION) == ui::IDYES;
    }
    if (auto *edit = dynamic_cast<CEditProperty *>(row))
        node->encodedValue = edit->browseExtra;
    if (!goAhead) {
        const ValueMap back{{node->oid, node->value}};
        ForRows(L"", [&](CMFCPropertyGridProperty *r) { ApplyValues(r, back); });
        return;
    }
    PROPERTY_ITEM_ARRAY items;
    bool made = false;
    if (node->kind == PROPERTY_NODE::kItem) {
        items = CollectChangedItems({row});
        made = true;
    } else if (node->kind == PROPERTY_NODE::kRadioGroup) {
        for (auto &[option, rows] : node->relatedProperties)
            for (CMFCPropertyGridProperty *r : rows)
                if (auto *base = dynamic_cast<CVPropertyGridPropertyBase *>(r))
                    base->SetKeepValue(false);
        const std::wstring caption = row->GetValue().toString().toStdWString();
        for (PROPERTY_NODE *c : node->children)
            if (c->caption == caption) {
                std::set<CMFCPropertyGridProperty *> changed;
                ShowOptionRows(node, row, c, &changed, true);
                changed.insert(row);
                items = CollectChangedItems(changed);
                made = true;
                break;
            }
        grid->AdjustLayout();
    }
    if (!made || items.empty())
        return;
    // The changed items (last first), then the related commands (last first), each oid once.
    PROPERTY_ITEM_ARRAY sequence = commands;
    sequence.insert(sequence.end(), items.begin(), items.end());
    PROPERTY_ITEM_ARRAY merged;
    std::set<std::wstring> seen;
    for (auto it = sequence.rbegin(); it != sequence.rend(); ++it)
        if (seen.insert(it->oid).second)
            merged.push_back(*it);
    QPointer<CXMLPropertyGridCtrl> self(grid);
    emit grid->PropertyItemsChanged(merged);
    QWidget *owner = grid->parentWidget();
    const std::intptr_t answer =
        owner ? ui::SendMessage(owner, AFX_WM_PROPERTY_CHANGED, static_cast<std::uintptr_t>(ui::GetCtrlId(grid)),
                                reinterpret_cast<std::intptr_t>(&merged))
              : 0;
    if (!self || answer != 0)
        return;
    ValueMap values;
    if (enumerator && !related.empty())
        enumerator(related, values, enumeratorContext);
    ForRows(L"", [&](CMFCPropertyGridProperty *r) { ApplyValues(r, values); });
}

// ---- CXMLPropertyGridCtrl -----------------------------------------------------------------

CXMLPropertyGridCtrl::CXMLPropertyGridCtrl(XmlGridEnumerator enumerator, QWidget *parent)
    : CMFCPropertyGridCtrlEx(parent), m_impl(std::make_unique<CXMLPropertyGrilCtrlImplEx>(this, enumerator))
{
}

CXMLPropertyGridCtrl::~CXMLPropertyGridCtrl()
{
    // The rows point at the trees: they go first.
    EndEditItem(false);
    RemoveAll();
    m_impl.reset();
}

void CXMLPropertyGridCtrl::DestroyGridImpl()
{
    EndEditItem(false);
    RemoveAll();
    m_impl.reset();
}

PROPERTY_NODE *CXMLPropertyGridCtrl::NodeOf(const CMFCPropertyGridProperty *row) { return XmlGridNode(row); }

int CXMLPropertyGridCtrl::UpdateXML(std::wstring &text) { return UpdateXML(kXmlGridRootKey, text); }

int CXMLPropertyGridCtrl::UpdateXML(const std::wstring &key, std::wstring &text)
{
    if (!m_impl)
        return 0;
    EndEditItem(false);
    return m_impl->Update(key, text);
}

void CXMLPropertyGridCtrl::RemoveAllProperties()
{
    if (!m_impl)
        return;
    EndEditItem(false);
    RemoveAll();
    m_impl->ClearAll();
}

int CXMLPropertyGridCtrl::GetData(ValueMap &values) { return GetData(std::wstring(kXmlGridRootKey), values); }

int CXMLPropertyGridCtrl::GetData(const std::wstring &key, ValueMap &values)
{
    if (m_impl)
        m_impl->ForRows(key, [&](CMFCPropertyGridProperty *r) { CollectValues(r, values); });
    return 1;
}

int CXMLPropertyGridCtrl::GetData(const std::wstring &oid, std::wstring &value)
{
    if (!m_impl)
        return 0;
    for (const auto &[key, roots] : m_impl->treesByKey)
        for (PROPERTY_NODE *top : roots)
            for (PROPERTY_NODE *child : top->children)
                if (QString::fromStdWString(child->oid).compare(QString::fromStdWString(oid), Qt::CaseInsensitive) ==
                    0) {
                    value = child->value;
                    return 1;
                }
    return 0;
}

int CXMLPropertyGridCtrl::SetValue(const ValueMap &values) { return SetValue(std::wstring(kXmlGridRootKey), values); }

int CXMLPropertyGridCtrl::SetValue(const std::wstring &key, const ValueMap &values)
{
    if (m_impl) {
        m_impl->ForRows(key, [&](CMFCPropertyGridProperty *r) { m_impl->ApplyValues(r, values); });
        AdjustLayout();
    }
    return 1;
}

void CXMLPropertyGridCtrl::SetReadOnly(int readOnly)
{
    if (!m_impl || readOnly == m_impl->readOnly)
        return;
    m_impl->readOnly = readOnly;
    m_impl->ApplyReadOnlyAll();
    // An editor open now follows at once.
    if (readOnly && GetCurSel() && GetCurSel()->IsInPlaceEditing())
        EndEditItem(false);
}

void CXMLPropertyGridCtrl::SetEnumer(XmlGridEnumerator enumerator, void *context)
{
    if (!m_impl)
        return;
    m_impl->enumerator = enumerator;
    m_impl->enumeratorContext = context;
}

void CXMLPropertyGridCtrl::SetIsShowGrouIfOneGroup(bool show)
{
    if (m_impl)
        m_impl->showSingleGroup = show;
}

void CXMLPropertyGridCtrl::FinalUpdate()
{
    if (CMFCPropertyGridProperty *sel = GetCurSel(); sel && sel->IsInPlaceEditing() && sel->GetInPlaceWnd())
        sel->OnUpdateValue();
}

void CXMLPropertyGridCtrl::ResetAppWebSvg()
{
    CMFCPropertyGridProperty *sel = GetCurSel();
    auto *edit = sel ? dynamic_cast<CEditProperty *>(sel) : nullptr;
    CPropEditCtrl *ctrl = edit ? edit->Editor() : nullptr;
    if (!ctrl)
        return;
    std::wstring text, message;
    if (ctrl->ValidateText(text, message) && text.size() >= 4 && text.compare(text.size() - 4, 4, L".svg") == 0) {
        ctrl->valueText.clear();
        ctrl->SetFieldText(L"");
    }
}

void CXMLPropertyGridCtrl::OnPropertyChanged(CMFCPropertyGridProperty *prop)
{
    CMFCPropertyGridCtrlEx::OnPropertyChanged(prop);
    if (m_impl)
        m_impl->OnPropertyChanged(prop);
}

void CXMLPropertyGridCtrl::OnClickButton(QPoint point)
{
    CMFCPropertyGridProperty *sel = GetCurSel();
    if (!sel || !sel->OnUpdateValue())
        return;
    const std::wstring before = sel->FormatProperty();
    sel->OnClickButton(point);
    if (sel->FormatProperty() != before)
        OnPropertyChanged(sel);
}

void CXMLPropertyGridCtrl::AdjustLayout()
{
    m_nRowHeight = QFontMetrics(font()).height() + 12;
    CMFCPropertyGridCtrlEx::AdjustLayout();
}

bool CXMLPropertyGridCtrl::OnDrawProperty(QPainter *dc, CMFCPropertyGridProperty *row)
{
    const QRect r = row->GetRect();
    // An empty rectangle (a collapsed or hidden row) draws nothing, but its
    // expanded sub-rows are still visited.
    if (!r.isEmpty()) {
        if (r.top() > m_rectList.bottom())
            return false;
        if (r.bottom() >= m_rectList.top()) {
            DrawXmlRow(dc, row);
            DrawEmptyValueText(dc, row);
        }
    }
    if (row->IsExpanded())
        for (CMFCPropertyGridProperty *sub : row->SubItems())
            if (!OnDrawProperty(dc, sub))
                return false;
    return true;
}

void CXMLPropertyGridCtrl::SetEmptyValueText(const std::wstring &oid, std::wstring text)
{
    if (text.empty())
        m_emptyValueTexts.erase(oid);
    else
        m_emptyValueTexts[oid] = std::move(text);
    viewport()->update();
}

void CXMLPropertyGridCtrl::DrawEmptyValueText(QPainter *dc, CMFCPropertyGridProperty *row)
{
    if (m_emptyValueTexts.empty() || row->IsInPlaceEditing() || !row->FormatProperty().empty())
        return;
    for (const auto &[oid, text] : m_emptyValueTexts) {
        if (FindRow(oid) != row)
            continue;
        const QRect r = row->GetRect();
        const int nameRight = m_rectList.left() + m_nLeftColumnWidth;
        const QRect value(nameRight + 5, r.top(), r.right() - nameRight - 8, r.height());
        dc->save();
        dc->setPen(ui::SkinColor(L"clr_txt_disable"));
        dc->drawText(value, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     dc->fontMetrics().elidedText(QString::fromStdWString(text), Qt::ElideRight, value.width()));
        dc->restore();
        return;
    }
}

void CXMLPropertyGridCtrl::DrawXmlRow(QPainter *dc, CMFCPropertyGridProperty *row)
{
    const QRect r = row->GetRect();
    const int rowH = r.height();
    const int border = m_rectList.left() + m_nLeftColumnWidth;
    const bool group = row->IsGroup(), valueList = row->IsValueList();
    // The row's own part starts at its indent; its first row height is the
    // expand box's column, the name follows.
    const int ownLeft = r.left() + row->GetHierarchyLevel() * rowH;
    const auto cutAtListBottom = [this](QRect rc) {
        rc.setBottom(std::min(rc.bottom(), m_rectList.bottom()));
        return rc;
    };

    if (m_bVSDotNetLook) {
        QRect strip = r;
        strip.setLeft(m_rectList.left());
        if (!group)
            strip.setRight(std::min(border, ownLeft + rowH) - 1);
        strip = cutAtListBottom(strip);
        if (!strip.isEmpty())
            dc->fillRect(strip, m_clrGroupBackground.isValid() ? m_clrGroupBackground : m_clrGray);
    }

    dc->save();
    dc->setPen(RowTextColor(row)); // grayed for a disabled row

    QRect name = r;
    name.setLeft(ownLeft);
    if ((!group || valueList || !m_bGroupNameFullWidth) && row->HasValueField())
        name.setRight(border - 1);
    const QBrush back = m_clrBackground.isValid() ? QBrush(m_clrBackground) : palette().base();
    if (group) {
        if (m_bGroupNameFullWidth && !m_bVSDotNetLook && !valueList)
            dc->fillRect(name.adjusted(0, 1, 0, 0), back);
    } else if (!row->HasValueField()) {
        dc->fillRect(name.adjusted(0, 1, 0, 0), back);
    }
    const QRect box(name.left(), name.top(), rowH, rowH);
    name.setLeft(name.left() + rowH);
    if (group || !row->SubItems().empty()) {
        dc->save();
        dc->setClipRect(cutAtListBottom(box), Qt::IntersectClip);
        row->OnDrawExpandBox(dc, box, row->IsExpanded());
        dc->restore();
    }

    if (!name.isEmpty()) {
        dc->save();
        dc->setClipRect(cutAtListBottom(name), Qt::IntersectClip);
        if (group) // value-list groups (radio groups) included
            dc->setFont(GetBoldFont());
        row->OnDrawName(dc, name);
        dc->restore();
    }

    if (row->HasValueField()) {
        QRect value(border + 1, r.top(), r.right() - border, rowH);
        dc->save();
        dc->setClipRect(cutAtListBottom(value), Qt::IntersectClip);
        // Only the selected row shows its button.
        if (row->HasButton() && row->IsSelected()) {
            row->AdjustButtonRect();
            value.setRight(row->GetButtonRect().left() - 1);
            row->OnDrawButton(dc, row->GetButtonRect());
        }
        row->OnDrawValue(dc, value);
        dc->restore();
    }
    dc->setPen(m_clrLine.isValid() ? m_clrLine : palette().mid().color());
    dc->drawLine(m_rectList.left(), r.bottom(), m_rectList.right(), r.bottom());
    if (row->HasValueField())
        dc->drawLine(border, r.top(), border, r.bottom());
    dc->restore();
}

std::wstring CXMLPropertyGridCtrl::XmlText() const
{
    return m_impl ? pugi::as_wide(m_impl->xmlText) : std::wstring();
}

std::wstring CXMLPropertyGridCtrl::DescriptionForDisplay() const
{
    if (!m_impl || m_impl->xmlText.empty())
        return {};
    // Values of "password" items are shown masked: the dialog is for
    // developers standing at any client.
    pugi::xml_document doc;
    const std::string &text = m_impl->xmlText;
    std::wstring shown;
    if (doc.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8)) {
        for (pugi::xpath_node x : doc.select_nodes("//item[@ui]")) {
            pugi::xml_node item = x.node();
            if (QString::fromUtf8(item.attribute("ui").value()).compare("password", Qt::CaseInsensitive) != 0)
                continue;
            if (pugi::xml_attribute v = item.attribute("value"); v && *v.value())
                v.set_value("******");
            if (pugi::xml_node d = item.child("default"); d && *d.text().get())
                d.text().set("******");
        }
        std::ostringstream out;
        doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
        shown = pugi::as_wide(out.str());
    } else {
        shown.clear();
    }
    std::wstring crlf;
    for (wchar_t c : shown) {
        if (c == L'\n')
            crlf += L'\r';
        crlf += c;
    }
    return crlf;
}

CMFCPropertyGridProperty *CXMLPropertyGridCtrl::FindRow(const std::wstring &oid) const
{
    std::function<CMFCPropertyGridProperty *(CMFCPropertyGridProperty *)> find =
        [&](CMFCPropertyGridProperty *r) -> CMFCPropertyGridProperty * {
        if (PROPERTY_NODE *n = XmlGridNode(r); n && n->oid == oid)
            return r;
        for (int i = 0; i < r->GetSubItemsCount(); ++i)
            if (CMFCPropertyGridProperty *hit = find(r->GetSubItem(i)))
                return hit;
        return nullptr;
    };
    for (int i = 0; i < GetPropertyCount(); ++i)
        if (CMFCPropertyGridProperty *hit = find(GetProperty(i)))
            return hit;
    return nullptr;
}

void CXMLPropertyGridCtrl::ReplaceMessageBox(Question ask) { XmlGridQuestion() = std::move(ask); }

int CXMLPropertyGridCtrl::DeveloperClicks() { return g_developerClicks; }

void CXMLPropertyGridCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        CMFCPropertyGridCtrlEx::mouseDoubleClickEvent(event);
        return;
    }
    if (!m_impl)
        return;
    CSUIAutoChangeInstance library;
    CSUITextDlg dlg(DescriptionForDisplay(), this);
    dlg.exec();
}

void CXMLPropertyGridCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton && (event->modifiers() & Qt::ControlModifier)) {
        ++g_developerClicks;
        if (g_developerClicks % 10 == 0 && m_impl) {
            for (int i = 0; i < GetPropertyCount(); ++i) {
                CMFCPropertyGridProperty *row = GetProperty(i);
                PROPERTY_NODE *node = XmlGridNode(row);
                if (node && XmlGridStartsWith(node->oid, L"@Develop-")) {
                    node->visible = 1;
                    row->Show(true, false);
                }
            }
            AdjustLayout();
            m_impl->ApplyReadOnlyAll();
        }
    }
    CMFCPropertyGridCtrlEx::mousePressEvent(event);
}
