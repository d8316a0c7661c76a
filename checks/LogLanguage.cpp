// The log-language scanner: see LogLanguage.h.
#include "LogLanguage.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace loglanguage {

namespace {

// ---- text ---------------------------------------------------------------------------

bool ChineseCodePoint(char32_t c)
{
    // Punctuation counts as well as ideographs: the full-width colon U+FF1A is inside the last but
    // one range. Kana match too, while marks below U+2E80, such as the curly quote U+201C, do not.
    return (c >= 0x2E80 && c <= 0x9FFF) || // radicals, CJK punctuation, kana, ideographs
           (c >= 0xF900 && c <= 0xFAFF) || // compatibility ideographs
           (c >= 0xFE30 && c <= 0xFE4F) || // compatibility forms
           (c >= 0xFF00 && c <= 0xFFEF) || // full-width and half-width forms
           (c >= 0x20000 && c <= 0x2FFFF); // supplementary ideographs
}

// ---- tokens -------------------------------------------------------------------------

enum class Kind { Word, Punct, String };
struct Token {
    Kind kind;
    std::string text; // a word, one punctuation character, or a literal's body
    // Counted from 1; for a literal or word it is the line on which the token begins.
    int line;
};

// Digits are included, so a number becomes a Word token too. The cast is needed because isalnum is
// undefined for negative values, which the bytes of UTF-8 text can be where char is signed.
bool WordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Comments are dropped; string and character literals become one token
// each (raw strings too); a literal's encoding prefix is not a word.
std::vector<Token> Tokens(std::string_view s)
{
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    // For branches that jump over a whole stretch of text: they must add its newlines here before
    // moving i, or later tokens would report too low a line.
    const auto count = [&](std::size_t from, std::size_t to) {
        line += static_cast<int>(std::count(s.begin() + from, s.begin() + to, '\n'));
    };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            const std::size_t end = s.find("*/", i + 2);
            const std::size_t stop = end == std::string_view::npos ? s.size() : end + 2;
            count(i, stop);
            // An unclosed comment swallows the rest of the text, so the loop ends here.
            i = stop;
        } else if (c == '#' && (out.empty() || out.back().line != line)) {
            // A preprocessor line: skipped, continuations included.
            while (i < s.size() && s[i] != '\n') {
                // Steps onto the escaped newline, and the increment below then passes it. The loop
                // condition therefore never sees that newline, and the directive carries on into
                // the next line.
                if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
                    ++line;
                    ++i;
                }
                ++i;
            }
        } else if (WordChar(c)) {
            std::size_t j = i;
            while (j < s.size() && WordChar(s[j]))
                ++j;
            const std::string word(s.substr(i, j - i));
            // The quote must touch the word: L"x" has a prefix, while in L "x" the L stays an
            // ordinary word.
            const bool prefix = j < s.size() && (s[j] == '"' || s[j] == '\'') &&
                                (word == "L" || word == "u8" || word == "u" || word == "U" || word == "R" ||
                                 word == "LR" || word == "u8R" || word == "uR" || word == "UR");
            if (prefix && word.back() == 'R' && s[j] == '"') {
                // R"delim( ... )delim"
                const std::size_t open = s.find('(', j + 1);
                // Without an opening parenthesis no body can be delimited, so scanning stops and
                // the tokens found so far are returned.
                if (open == std::string_view::npos) {
                    i = s.size();
                    break;
                }
                // The delimiter is part of the terminator: for R"x(a)"b)x" it is )x", so the )"
                // after a does not end the literal.
                const std::string close = ")" + std::string(s.substr(j + 1, open - j - 1)) + "\"";
                const std::size_t end = s.find(close, open + 1);
                const std::size_t stop = end == std::string_view::npos ? s.size() : end;
                // Pushed before the newlines of the body are counted, so a literal of several
                // lines is reported where it opens.
                out.push_back({Kind::String, std::string(s.substr(open + 1, stop - open - 1)), line});
                // Clamped because an unterminated literal has stop at the end of the text already,
                // and adding the terminator's length would overshoot it.
                const std::size_t after = std::min(s.size(), stop + close.size());
                count(i, after);
                i = after;
            } else if (prefix) {
                i = j; // the literal follows
            } else {
                out.push_back({Kind::Word, word, line});
                i = j;
            }
        } else if (c == '"' || c == '\'') {
            std::size_t j = i + 1;
            std::string body;
            while (j < s.size() && s[j] != c && s[j] != '\n') {
                if (s[j] == '\\' && j + 1 < s.size()) {
                    body += s.substr(j, 2);
                    j += 2;
                    continue;
                }
                body += s[j++];
            }
            // A character literal is consumed but yields no token, so '(' or ';' in quotes cannot
            // upset the bracket matching in CallEnd.
            if (c == '"')
                out.push_back({Kind::String, body, line});
            i = j < s.size() ? j + 1 : j;
        } else {
            // Operators are split into single characters: -> arrives as - and >, and << as two <
            // tokens. LogCallName matches them in that form.
            out.push_back({Kind::Punct, std::string(1, c), line});
            ++i;
        }
    }
    return out;
}

// ---- log calls ----------------------------------------------------------------------

// The call at tokens[i] (a word followed by '(' or a stream of std::cerr):
// the name reported when it is a log call, empty otherwise.
std::string LogCallName(const std::vector<Token> &t, std::size_t i)
{
    const Token &w = t[i];
    if (w.kind != Kind::Word)
        return {};
    const bool call = i + 1 < t.size() && t[i + 1].kind == Kind::Punct && t[i + 1].text == "(";
    // The > is the second half of ->, so both log.Warn(..) and p->Warn(..) qualify.
    const bool member = i >= 1 && t[i - 1].kind == Kind::Punct && (t[i - 1].text == "." || t[i - 1].text == ">");
    static const std::set<std::string> kPlain = {"printf", "fprintf", "vprintf", "vfprintf", "puts", "fputs",
                                                 "perror", "syslog", "qDebug", "qInfo", "qWarning",
                                                 "qCritical", "qFatal", "WriteLog", "WriteSocketLog"};
    // These words are too common to count alone: Error(..) is passed over unless it is called on
    // an object.
    static const std::set<std::string> kLevels = {"Trace", "Debug", "Info", "Warn", "Warning", "Error", "Fatal"};
    // The tests run from exact names to the loose one, a case-sensitive search for Log anywhere in
    // the name. SdkLog(..) matches it, dialog(..) does not, and names starting with Login or
    // Logout are excluded.
    if (call) {
        if (w.text.rfind("LOG4CPLUS_", 0) == 0 || kPlain.count(w.text))
            return w.text;
        // A level of a logger object: LogHelper::GetInstance()->Info(..), log.Warn(..).
        if (member && kLevels.count(w.text))
            return w.text;
        // The project's own log helpers: Log(..), LogError(..), SdkLog(..).
        if (w.text.find("Log") != std::string::npos && w.text.rfind("Login", 0) != 0 &&
            w.text.rfind("Logout", 0) != 0 && w.text.rfind("LogIn", 0) != 0 && w.text.rfind("LogOut", 0) != 0 &&
            w.text.find("Catalog") == std::string::npos)
            return w.text;
    }
    // std::cerr << .. / std::clog << ..
    if ((w.text == "cerr" || w.text == "clog") && i + 2 < t.size() && t[i + 1].text == "<" && t[i + 2].text == "<")
        return w.text;
    return {};
}

// Streams whose call only opens the statement: qDebug() << "..".
bool StreamCall(const std::string &name)
{
    return name == "qDebug" || name == "qInfo" || name == "qWarning" || name == "qCritical" || name == "cerr" ||
           name == "clog";
}

// The index past the end of the call (or, for a stream, the statement)
// starting at tokens[i].
std::size_t CallEnd(const std::vector<Token> &t, std::size_t i, bool statement)
{
    int depth = 0;
    for (std::size_t j = i + 1; j < t.size(); ++j) {
        // Words and literals are skipped, so a bracket inside a string does not change the depth.
        if (t[j].kind != Kind::Punct)
            continue;
        const std::string &p = t[j].text;
        if (p == "(" || p == "{" || p == "[")
            ++depth;
        else if (p == ")" || p == "}" || p == "]") {
            // For WriteLog(f(1), "x") the depth runs 1, 2, 1, 0 and the call ends there. In
            // qDebug() << "x"; it is back at 0 after the empty parentheses, but the text is still
            // to come, so a statement runs on to its semicolon. A semicolon at a greater depth, as
            // in a lambda argument, is passed over.
            if (--depth == 0 && p == ")" && !statement)
                return j + 1;
            // This bracket closes something opened before the call, so the statement cannot extend
            // past it.
            if (depth < 0)
                return j;
        } else if (p == ";" && depth <= 0)
            return j;
    }
    return t.size();
}

// Anything that is not a hex digit makes the whole value 0, which ChineseCodePoint rejects.
// Callers pass at most eight digits, which just fit the 32 bits.
char32_t HexValue(std::string_view digits)
{
    char32_t v = 0;
    for (char d : digits) {
        v <<= 4;
        if (d >= '0' && d <= '9')
            v |= static_cast<char32_t>(d - '0');
        else if (d >= 'a' && d <= 'f')
            v |= static_cast<char32_t>(d - 'a' + 10);
        else if (d >= 'A' && d <= 'F')
            v |= static_cast<char32_t>(d - 'A' + 10);
        else
            return 0;
    }
    return v;
}

} // namespace

bool HoldsChinese(std::string_view literal)
{
    // Byte escapes (\xEF\xBC\x9A) are decoded first; \u escapes name a
    // code point of their own.
    std::string s;
    s.reserve(literal.size());
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\\' || i + 1 >= literal.size()) {
            s += literal[i];
            continue;
        }
        const char e = literal[i + 1];
        if (e == 'x') {
            std::size_t j = i + 2;
            // At most two digits are taken, so each escape gives one byte and neighbouring escapes
            // can join into one UTF-8 sequence.
            while (j < literal.size() && j < i + 4 && std::isxdigit(static_cast<unsigned char>(literal[j])))
                ++j;
            s += static_cast<char>(HexValue(literal.substr(i + 2, j - i - 2)));
            i = j - 1;
        } else if (e == 'u' || e == 'U') {
            const std::size_t digits = e == 'u' ? 4 : 8;
            if (i + 2 + digits <= literal.size() && ChineseCodePoint(HexValue(literal.substr(i + 2, digits))))
                return true;
            // Only the backslash and the letter are skipped; the digits then pass through as plain
            // ASCII, which cannot match.
            i += 1;
        } else {
            // The pair is kept together so that an escaped backslash followed by x41 is not read
            // as a byte escape.
            s += literal.substr(i, 2);
            i += 1;
        }
    }
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        char32_t c = b;
        std::size_t n = 1;
        // The leading bits give the sequence length. EF BC 9A has a three-byte lead: 0xF, 0x3C and
        // 0x1A combine to 0xFF1A, a full-width form. Other bytes, stray continuation bytes
        // included, are stepped over singly.
        if ((b >> 5) == 0x6)
            c = b & 0x1F, n = 2;
        else if ((b >> 4) == 0xE)
            c = b & 0x0F, n = 3;
        else if ((b >> 3) == 0x1E)
            c = b & 0x07, n = 4;
        // A sequence cut off at the end cannot be decoded, and everything before it has already
        // been tested.
        if (i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (n > 1 && ChineseCodePoint(c))
            return true;
        i += n;
    }
    return false;
}

// Each token is tried as the start of a log call, and the literals up to that call's end are
// checked. The search resumes at the next token, not after the call, so a log call nested in the
// arguments is examined under its own name too.
std::vector<Finding> ScanSource(std::string_view text, const std::string &file)
{
    const std::vector<Token> t = Tokens(text);
    std::vector<Finding> out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string name = LogCallName(t, i);
        if (name.empty())
            continue;
        const std::size_t end = CallEnd(t, i, StreamCall(name));
        for (std::size_t j = i + 1; j < end; ++j)
            if (t[j].kind == Kind::String && HoldsChinese(t[j].text))
                out.push_back({file, t[j].line, name, t[j].text});
    }
    return out;
}

std::vector<std::filesystem::path> ShippedSources(const std::filesystem::path &root)
{
    namespace fs = std::filesystem;
    // Matched against the exact name of a directory at any depth below root; root's own name is
    // not tested.
    static const std::set<std::string> kLeftOut = {"tests", "test", "e2e", "sim", "fuzz", "bench", "soak",
                                                   "testsupport", "devtest", "screenshots"};
    static const std::set<std::string> kSources = {".cpp", ".cc", ".cxx", ".h", ".hpp", ".inl"};
    std::vector<fs::path> out;
    std::error_code ec;
    // The error code overloads keep a failed open or step from throwing: a root that cannot be
    // opened gives an empty list.
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec)
            break;
        const fs::path &p = it->path();
        if (it->is_directory()) {
            // This must happen before the next increment, which is where the iterator would
            // descend into the directory.
            if (kLeftOut.count(p.filename().string()))
                it.disable_recursion_pending();
            continue;
        }
        if (kSources.count(p.extension().string()))
            out.push_back(p);
    }
    // Directory iteration has no specified order; sorting makes the list the same from run to run.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace loglanguage
