// Small routines of the sending-box library (see SdkText.h).
#include "SdkText.h"

#include <ctime>

namespace ledsdk {

void ReadItemValueSet(Node &node, std::set<std::wstring> &values)
{
    pugi::xml_node element = node.element();
    if (!element || !element.first_child())
        return;
    for (pugi::xml_node item = element.child("item"); item; item = item.next_sibling()) {
        Node n(item, node.version());
        std::wstring value;
        n.read_attr_string(L"value", value);
        values.insert(value);
    }
}

std::size_t SplitByDelimiters(const std::wstring &text, const std::wstring &delimiters,
                              std::vector<std::wstring> &pieces)
{
    std::wstring piece;
    for (wchar_t c : text) {
        if (delimiters.find(c) == std::wstring::npos) {
            piece += c;
        } else if (!piece.empty()) {
            pieces.push_back(piece);
            piece.clear();
        }
    }
    if (!piece.empty())
        pieces.push_back(piece);
    return pieces.size();
}

std::wstring GetDateTimeText()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    wchar_t text[32] = {};
    std::wcsftime(text, 32, L"%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void DefaultSdkCallback(LED_DEVICE_INFO) {}

} // namespace ledsdk
