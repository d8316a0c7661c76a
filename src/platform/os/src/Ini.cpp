// INI files kept line by line, so rewriting keeps what it does not change.
#include <plexa_os/Ini.h>
#include <plexa_os/AtomicFile.h>

#include <charconv>
#include <optional>

namespace plexa::os {

namespace {

// Reads, edits and writes INI text while keeping comments, blank lines and order. Parse splits the
// text into sections of lines that hold their raw text beside the parsed key and value; lookups
// use the parsed parts and Text joins the raw ones, so SetString has to change both. Load and Save
// wrap this around a file, and the free functions do one read or one write in a single call. Names
// match without regard to ASCII case, and among duplicates the first one wins.
std::string_view Trim(std::string_view s)
{
    const char *ws = " \t\r";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(ws);
    return s.substr(b, e - b + 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // Folds only A to Z by hand, so the result does not depend on the locale; bytes of accented
    // UTF-8 letters must match exactly.
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool HasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

} // namespace

struct IniFile::Data {
    struct Line {
        std::string raw; // kept as is unless the entry is changed
        std::string key; // empty for comments and blank lines
        std::string value;
    };
    struct Section {
        std::string name; // empty: lines before the first section header
        std::string header;
        std::vector<Line> lines;
    };
    std::vector<Section> sections;

    // The lines before the first header have no header text and are skipped here, so Text writes
    // their keys back but no lookup finds them.
    Section *Find(std::string_view name)
    {
        for (Section &s : sections)
            if (!s.header.empty() && SameName(s.name, name))
                return &s;
        return nullptr;
    }
    const Section *Find(std::string_view name) const { return const_cast<Data *>(this)->Find(name); }

    static Line *FindKey(Section &s, std::string_view key)
    {
        for (Line &l : s.lines)
            if (!l.key.empty() && SameName(l.key, key))
                return &l;
        return nullptr;
    }
};

IniFile::IniFile() : d_(std::make_unique<Data>()) {}
IniFile::~IniFile() = default;
IniFile::IniFile(IniFile &&) noexcept = default;
IniFile &IniFile::operator=(IniFile &&) noexcept = default;

void IniFile::Parse(std::string_view text)
{
    d_->sections.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // This nameless section takes the lines ahead of any header, and it ensures that
    // sections.back() below exists.
    d_->sections.push_back({});
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        std::string_view t = Trim(raw);
        // The name ends at the first ']', while the header keeps the whole line: "[net] ; main"
        // gives the name net and is written back with its remark.
        if (t.size() >= 2 && t.front() == '[' && t.find(']') != std::string_view::npos) {
            Data::Section s;
            s.name = std::string(Trim(t.substr(1, t.find(']') - 1)));
            s.header = std::string(raw);
            d_->sections.push_back(std::move(s));
            continue;
        }
        Data::Line line;
        line.raw = std::string(raw);
        size_t eq = t.find('=');
        // A line without '=' or starting with it keeps an empty key, as comments do. Only the
        // first '=' splits, so "a = b=c" gives the key a and the value b=c.
        if (!t.empty() && t.front() != ';' && t.front() != '#' && eq != std::string_view::npos && eq > 0) {
            line.key = std::string(Trim(t.substr(0, eq)));
            std::string_view v = Trim(t.substr(eq + 1));
            // A value in matching double quotes loses them, as the profile
            // functions do.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
                v = v.substr(1, v.size() - 2);
            line.value = std::string(v);
        }
        d_->sections.back().lines.push_back(std::move(line));
    }
}

// Line ends come out as a plain newline, and the last line gets one too; a byte order mark or
// carriage return that Parse dropped is not restored.
std::string IniFile::Text() const
{
    std::string out;
    for (const Data::Section &s : d_->sections) {
        if (!s.header.empty())
            out += s.header + "\n";
        for (const Data::Line &l : s.lines)
            out += l.raw + "\n";
    }
    return out;
}

// A missing file counts as empty and succeeds. When reading fails, the entries held before stay,
// since Parse has not run.
bool IniFile::Load(const std::filesystem::path &file)
{
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        Parse({});
        return true;
    }
    auto text = ReadWholeFile(file);
    if (!text)
        return false;
    Parse(*text);
    return true;
}

bool IniFile::Save(const std::filesystem::path &file, std::string *error) const
{
    return WriteFileAtomic(file, Text(), error);
}

std::string IniFile::GetString(std::string_view section, std::string_view key, std::string_view def) const
{
    if (const Data::Section *s = d_->Find(section))
        if (Data::Line *l = Data::FindKey(const_cast<Data::Section &>(*s), key))
            return l->value;
    return std::string(def);
}

long long IniFile::GetInt(std::string_view section, std::string_view key, long long def) const
{
    if (!HasKey(section, key))
        return def;
    std::string v = GetString(section, key);
    long long out = 0;
    // Parsing stops at the first character that does not fit: "12ms" gives 12, while "abc", "+5"
    // or a number too large for long long gives def.
    auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out);
    if (ec != std::errc() || p == v.data())
        return def;
    return out;
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const
{
    const Data::Section *s = d_->Find(section);
    return s && Data::FindKey(const_cast<Data::Section &>(*s), key);
}

bool IniFile::SetString(std::string_view section, std::string_view key, std::string_view value)
{
    // These would not read back as written: a ']' ends the section name early, a '=' in the key
    // moves the split, and a line break starts a new line. The test comes before any change, so a
    // refusal leaves the data as it was.
    if (section.empty() || Trim(key).empty() || key.find('=') != std::string_view::npos || HasLineBreak(section) ||
        HasLineBreak(key) || HasLineBreak(value) || section.find(']') != std::string_view::npos)
        return false;
    Data::Section *s = d_->Find(section);
    if (!s) {
        Data::Section ns;
        ns.name = std::string(section);
        ns.header = "[" + ns.name + "]";
        d_->sections.push_back(std::move(ns));
        s = &d_->sections.back();
    }
    std::string raw = std::string(Trim(key)) + "=" + std::string(value);
    // Replacing raw drops the old spacing and quotes of the line: "port = 80" set to 81 becomes
    // "port=81".
    if (Data::Line *l = Data::FindKey(*s, key)) {
        l->raw = raw;
        l->value = std::string(value);
        return true;
    }
    Data::Line line{raw, std::string(Trim(key)), std::string(value)};
    // New keys go after the section's last entry, before trailing blank lines.
    auto pos = s->lines.end();
    // With the lines a=1, b=2 and a blank one, pos starts at index 3 and steps back to 2, so the
    // new key lands right after b=2.
    while (pos != s->lines.begin() && Trim((pos - 1)->raw).empty())
        --pos;
    s->lines.insert(pos, std::move(line));
    return true;
}

bool IniFile::DeleteKey(std::string_view section, std::string_view key)
{
    Data::Section *s = d_->Find(section);
    if (!s)
        return false;
    for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
        if (!it->key.empty() && SameName(it->key, key)) {
            // The erase invalidates the iterator, so the loop must end here. A later duplicate of
            // the key then becomes the one GetString finds.
            s->lines.erase(it);
            return true;
        }
    }
    return false;
}

bool IniFile::DeleteSection(std::string_view section)
{
    for (auto it = d_->sections.begin(); it != d_->sections.end(); ++it) {
        if (!it->header.empty() && SameName(it->name, section)) {
            d_->sections.erase(it);
            return true;
        }
    }
    return false;
}

// A name that stands in two headers is listed twice, while Keys returns the entries of the first.
std::vector<std::string> IniFile::Sections() const
{
    std::vector<std::string> out;
    for (const Data::Section &s : d_->sections)
        if (!s.header.empty())
            out.push_back(s.name);
    return out;
}

std::vector<std::string> IniFile::Keys(std::string_view section) const
{
    std::vector<std::string> out;
    if (const Data::Section *s = d_->Find(section))
        for (const Data::Line &l : s->lines)
            if (!l.key.empty())
                out.push_back(l.key);
    return out;
}

std::string IniReadString(const std::filesystem::path &file, std::string_view section, std::string_view key,
                          std::string_view def)
{
    IniFile ini;
    if (!ini.Load(file))
        return std::string(def);
    return ini.GetString(section, key, def);
}

bool IniWriteString(const std::filesystem::path &file, std::string_view section, std::string_view key,
                    std::string_view value, std::string *error)
{
    // Set when SetString rejects the input, so the caller gets false and a fitting message
    // whatever UpdateFileAtomic returns after a nullopt.
    bool refused = false;
    bool ok = UpdateFileAtomic(
        file,
        [&](const std::string &old) -> std::optional<std::string> {
            IniFile ini;
            ini.Parse(old);
            if (!ini.SetString(section, key, value)) {
                refused = true;
                return std::nullopt;
            }
            return ini.Text();
        },
        error);
    if (refused && error)
        *error = "invalid section, key or value";
    return ok && !refused;
}

} // namespace plexa::os
