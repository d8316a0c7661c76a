// Names of parameterised test cases, made from a case's text: GoogleTest
// names a case without a name generator by its index and prints the
// parameter's bytes beside it, which CTest then takes into the test's name.
#pragma once

#include <string>
#include <string_view>

namespace devtest {

// Letters and digits stay, a few signs of command lines are spelled out, any
// other run of characters (spaces, quotes, text outside ASCII) becomes one
// '_'; "empty" for no text. Distinct texts of one table should stay distinct.
template <class Char> std::string TestName(std::basic_string_view<Char> text)
{
    std::string name;
    auto sep = [&] {
        if (!name.empty() && name.back() != '_')
            name += '_';
    };
    for (Char ch : text) {
        const auto c = static_cast<unsigned long>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            name += static_cast<char>(c);
            continue;
        }
        const char *word = c == '/' ? "slash" : c == '-' ? "dash" : c == ':' ? "colon" : c == '"' ? "quote" : nullptr;
        sep();
        if (word) {
            name += word;
            name += '_';
        }
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "empty" : name;
}
inline std::string TestName(const char *text) { return TestName(std::string_view(text ? text : "")); }
inline std::string TestName(const wchar_t *text) { return TestName(std::wstring_view(text ? text : L"")); }
inline std::string TestName(const std::string &text) { return TestName(std::string_view(text)); }
inline std::string TestName(const std::wstring &text) { return TestName(std::wstring_view(text)); }

} // namespace devtest
