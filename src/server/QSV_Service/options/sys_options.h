// System options: named settings that clients list, read and change at run
// time and that persist in the option store (option_store.h). Each option
// knows its id, value and default, checks and applies a new value, and
// describes itself as one "item" of the xml_ui document the client's
// property grid shows. Options are held in shared ownership by the option
// manager and often by the manager that made them.
#pragma once

#include "result_codes.h"

#include <QSV_ResourceRecords/Response.h>

#include <atomic>
#include <list>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace qsv {

class ISysOpt {
public:
    virtual ~ISysOpt() = default;
    virtual const std::wstring &GetOid() const = 0;
    virtual void WriteXmlUI(std::wostream &os) = 0;
};

class ISysOptValue : public ISysOpt {
public:
    virtual TVKRESULT SetValue(const std::wstring &text) = 0;
    virtual std::wstring GetValue() = 0;
};

class ISysOptGroup : public ISysOpt {
public:
    virtual void AddItem(const std::wstring &oid) = 0;
    virtual void RemoveItem(const std::wstring &oid) = 0;
};

// A third kind that the manager lists apart; no option of the master is one.
class ISysOptRadioGroup : public ISysOpt {};

// XML escaping of the texts put into xml_ui items: the records library's
// XmlEscape (QSV_ResourceRecords/Response.h).

// A text option kept in the store.
class CLocalSysOpt : public ISysOptValue {
public:
    explicit CLocalSysOpt(std::wstring oid);
    CLocalSysOpt(std::wstring oid, const std::wstring &defaultValue);

    const std::wstring &GetOid() const override { return m_oid; }
    void WriteXmlUI(std::wostream &os) override;
    TVKRESULT SetValue(const std::wstring &text) override;
    std::wstring GetValue() override;
    // Checks and applies a value before it becomes current.
    virtual TVKRESULT ApplyValue(const std::wstring &text);

    // default := d; read the key from the store and apply it, else the default.
    void LoadValue(const std::wstring &d);
    // default := d; apply v, falling back to d when v is refused.
    void SetDefaultAndApply(const std::wstring &v, const std::wstring &d);
    std::wstring GetDefault();

protected:
    void WriteItemOpen(std::wostream &os, const wchar_t *ui);

    const std::wstring m_oid;
    // Guards value and default: a set and a read of one option can come from
    // two command threads at once.
    std::recursive_mutex m_lock;
    std::wstring m_value;
    std::wstring m_default;
};

// A number option: the applied value is the leading integer of the text.
class CIntOption : public CLocalSysOpt {
public:
    explicit CIntOption(std::wstring oid);
    CIntOption(std::wstring oid, const std::wstring &defaultValue);
    TVKRESULT ApplyValue(const std::wstring &text) override;
    int GetNumber() const { return m_number; }

private:
    int m_number = 0;
};

// A choice option: choices are offered to the client, not enforced.
class CComboxOption : public CLocalSysOpt {
public:
    explicit CComboxOption(std::wstring oid);
    CComboxOption(std::wstring oid, const std::wstring &defaultValue);
    void AddChoice(const std::wstring &choice);
    void WriteXmlUI(std::wostream &os) override;
    std::vector<std::wstring> Choices();
    // True when the text is one of the choices (ASCII letters ignoring case).
    bool IsChoice(const std::wstring &text);

protected:
    std::vector<std::wstring> m_choices;
};

// A yes/no option: "true" (any case) applies true, any other text false; the
// text stays as it came.
class CBoolOption : public CComboxOption {
public:
    CBoolOption(std::wstring oid, const std::wstring &defaultValue);
    TVKRESULT ApplyValue(const std::wstring &text) override;
    virtual void OnEnable(bool flag);
    bool IsEnabled() const { return m_flag.load(); }

protected:
    std::atomic<bool> m_flag{false};
};

// A group: an ordered list of member ids.
class CGroupOption : public ISysOptGroup {
public:
    explicit CGroupOption(std::wstring oid);
    const std::wstring &GetOid() const override { return m_oid; }
    void WriteXmlUI(std::wostream &os) override;
    void AddItem(const std::wstring &oid) override;
    void RemoveItem(const std::wstring &oid) override;
    std::list<std::wstring> Members();

private:
    const std::wstring m_oid;
    std::mutex m_lock;
    std::list<std::wstring> m_items;
};

} // namespace qsv
